// Script text to tokens, and the messages that point into it.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "basic/internal.h"

namespace basic {

// Turns script source into a flat list of tokens in one pass from left to right, and words errors
// with the source line and a caret. Lex runs a Lexer whose Next takes one blank, separator,
// comment or token at a time, noting start_ first so that Push can stamp it on the token. Errors
// go to the shared Diagnostics and do not stop the pass, so a token list comes back even from a
// faulty script. Lower gives names their case-blind form, which Closest uses to find a near
// spelling and TypeNamed to find a type.
std::string Lower(const std::string& text) {
  std::string lower = text;
  // The cast matters for bytes above 127: as a negative char they would be undefined input to
  // tolower.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

Diagnostics::Diagnostics(const std::string& file, const std::string& source) : file_(file) {
  std::string line;
  for (char c : source) {
    if (c == '\n') {
      lines_.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // The last line has no newline to end it. Even an empty source therefore gives one line, and a
  // position after a final newline still has a line to show.
  lines_.push_back(line);
}

void Diagnostics::Error(Location at, const std::string& message) {
  // Full is asked before and after adding: the call that reaches the limit appends the closing
  // note at the end, and later calls stop here, so the note is written once.
  if (Full()) return;
  count_++;
  text_ += file_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
           message + "\n";
  // A position outside the source gets the message alone, without a quoted line.
  if (at.line >= 1 && at.line <= static_cast<int>(lines_.size())) {
    const std::string& line = lines_[at.line - 1];
    text_ += "    " + line + "\n    ";
    // Tabs stay tabs, so that the caret lines up under them.
    for (int i = 0; i + 1 < at.column && i < static_cast<int>(line.size()); i++)
      text_ += line[i] == '\t' ? '\t' : ' ';
    text_ += "^\n";
  }
  if (Full()) text_ += file_ + ": too many errors; the rest are not reported\n";
}

namespace {

// Edits from one name to the other: insertions, deletions, substitutions
// and swaps of neighbours.
int Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i characters of a into the first j of b. The first
  // row and column are pure insertions or deletions.
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); i++) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= b.size(); j++) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); i++)
    for (size_t j = 1; j <= b.size(); j++) {
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // A swap of neighbours costs 1 instead of two substitutions: for "teh" and "the", d[3][3]
      // becomes d[1][1] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string Closest(const std::string& name, const std::vector<std::string>& candidates) {
  std::string lower = Lower(name), best;
  if (lower.size() > 64) return best;
  // The test below is strict, so a name may differ by at most a third of its length: 6 letters
  // allow 2 edits, while 2 letters allow none beyond case. On a tie the earlier candidate stays.
  int bestDistance = static_cast<int>(lower.size() / 3) + 1;
  for (const std::string& c : candidates) {
    int d = Distance(lower, Lower(c));
    if (d < bestDistance) bestDistance = d, best = c;
  }
  return best;
}

namespace {

bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool NamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class Lexer {
 public:
  Lexer(const std::string& source, Diagnostics& d) : s_(source), d_(d) {}

  std::vector<Token> Run() {
    while (i_ < s_.size()) Next();
    // Added without a check, so that the last statement is closed even when the source lacks a
    // final newline. Both closing tokens carry the position of the last thing read.
    Push(Tok::Newline, "");
    Push(Tok::End, "");
    return std::move(tokens_);
  }

 private:
  // Gives '\0' past the end, so that look-ahead needs no bounds check of its own.
  char At(size_t k) const { return k < s_.size() ? s_[k] : '\0'; }
  // Columns count bytes from 1, and a tab counts as one.
  Location Here() const { return {line_, static_cast<int>(i_ - lineStart_) + 1}; }

  // The returned reference is good only until the next Push, which may move the vector; callers
  // fill in lower, integer or number at once.
  Token& Push(Tok kind, const std::string& text) {
    Token t;
    t.kind = kind;
    t.text = text;
    t.at = start_;
    tokens_.push_back(t);
    return tokens_.back();
  }

  // Call this only after i_ has passed the '\n', because columns are measured from i_ as it
  // stands.
  void NewLine() {
    line_++;
    lineStart_ = i_;
  }

  bool AtStatementStart() const { return tokens_.empty() || tokens_.back().kind == Tok::Newline; }

  void SkipToLineEnd() {
    while (i_ < s_.size() && s_[i_] != '\n') i_++;
  }

  void Next() {
    char c = s_[i_];
    start_ = Here();
    if (c == ' ' || c == '\t' || c == '\r') {
      i_++;
    } else if (c == '\n') {
      i_++;
      // Blank lines and repeated separators add no token, so the statements in between are parted
      // by a single Newline.
      if (!AtStatementStart()) Push(Tok::Newline, "");
      NewLine();
    } else if (c == '\'') {
      // Stops before the '\n', so a statement followed by a comment still gets its Newline.
      SkipToLineEnd();
    } else if (c == ':') {
      i_++;
      if (!AtStatementStart()) Push(Tok::Newline, ":");
    } else if (c == '_' && !NamePart(At(i_ + 1))) {
      Continuation();
    } else if (NameStart(c)) {
      size_t from = i_;
      while (i_ < s_.size() && NamePart(s_[i_])) i_++;
      std::string text = s_.substr(from, i_ - from);
      std::string lower = Lower(text);
      // Only the first word of a statement can be a remark; elsewhere "rem" is an ordinary name.
      if (lower == "rem" && AtStatementStart()) {
        SkipToLineEnd();
        return;
      }
      Push(Tok::Name, text).lower = lower;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && std::isdigit(static_cast<unsigned char>(At(i_ + 1))))) {
      Number();
    } else if (c == '&' && (At(i_ + 1) == 'h' || At(i_ + 1) == 'H')) {
      Hex();
    } else if (c == '"') {
      String();
    } else {
      static const char* const kPairs[] = {"<>", "<=", ">="};
      // The pairs are tried before single characters, or "<=" would come out as "<" and "=".
      for (const char* pair : kPairs)
        if (c == pair[0] && At(i_ + 1) == pair[1]) {
          i_ += 2;
          Push(Tok::Symbol, pair);
          return;
        }
      i_++;
      if (std::string("+-*/\\&=<>(),.").find(c) != std::string::npos) {
        Push(Tok::Symbol, std::string(1, c));
      } else {
        d_.Error(start_, "unexpected character '" + Printable(c) + "'");
      }
    }
  }

  static std::string Printable(char c) {
    if (std::isprint(static_cast<unsigned char>(c))) return std::string(1, c);
    static const char* const kDigits = "0123456789ABCDEF";
    unsigned char u = static_cast<unsigned char>(c);
    return std::string("\\x") + kDigits[u >> 4] + kDigits[u & 15];
  }

  // "_" at the end of a line (a comment may follow) joins the next line to it.
  void Continuation() {
    // Looks ahead with k and leaves i_ alone until the rest of the line is known to be blank or a
    // comment.
    size_t k = i_ + 1;
    while (At(k) == ' ' || At(k) == '\t' || At(k) == '\r') k++;
    if (At(k) == '\'') {
      while (k < s_.size() && s_[k] != '\n') k++;
    }
    if (At(k) != '\n' && k < s_.size()) {
      i_++;
      d_.Error(start_, "'_' continues a line only at its end");
      return;
    }
    // No Newline is pushed, which is what joins the lines; the line count still has to move on for
    // later positions.
    i_ = k < s_.size() ? k + 1 : k;
    NewLine();
  }

  void Number() {
    size_t from = i_;
    bool isDouble = false;
    while (std::isdigit(static_cast<unsigned char>(At(i_)))) i_++;
    // The point needs a digit after it, so "1." gives the number 1 and then a "." symbol. For ".5"
    // the loop above takes nothing and the fraction is read here.
    if (At(i_) == '.' && std::isdigit(static_cast<unsigned char>(At(i_ + 1)))) {
      isDouble = true;
      i_++;
      while (std::isdigit(static_cast<unsigned char>(At(i_)))) i_++;
    }
    if ((At(i_) == 'e' || At(i_) == 'E') &&
        (std::isdigit(static_cast<unsigned char>(At(i_ + 1))) ||
         ((At(i_ + 1) == '+' || At(i_ + 1) == '-') &&
          std::isdigit(static_cast<unsigned char>(At(i_ + 2)))))) {
      isDouble = true;
      i_ += 2;
      while (std::isdigit(static_cast<unsigned char>(At(i_)))) i_++;
    }
    std::string text = s_.substr(from, i_ - from);
    // Only reports: i_ stays put, so for "12ab" the number 12 is followed by the name ab.
    if (NamePart(At(i_))) d_.Error(Here(), "a number runs into a name");
    if (isDouble) {
      Push(Tok::Double, text).number = std::strtod(text.c_str(), nullptr);
      return;
    }
    // Decimal literals up to 2147483648, which only a minus sign makes fit.
    uint64_t value = 0;
    for (char c : text) {
      value = value * 10 + static_cast<uint64_t>(c - '0');
      // Stopping at the first value over the limit keeps a long run of digits from overflowing the
      // 64 bits.
      if (value > 2147483648ull) break;
    }
    if (value > 2147483648ull) {
      d_.Error(start_, "the number " + text + " is too large for an Integer");
      value = 0;
    }
    Token& t = Push(Tok::Integer, text);
    t.integer = static_cast<int32_t>(static_cast<uint32_t>(value));
    t.number = static_cast<double>(value);  // 2147483648 keeps its value for the minus sign
  }

  void Hex() {
    size_t from = i_;
    i_ += 2;
    uint64_t value = 0;
    int digits = 0;
    while (std::isxdigit(static_cast<unsigned char>(At(i_)))) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(At(i_++))));
      value = value * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                     ? c - '0'
                                                     : c - 'a' + 10);
      digits++;
    }
    std::string text = s_.substr(from, i_ - from);
    // Leading zeros count as digits. A longer run may have wrapped value, which does no harm
    // because it is replaced by 0 here.
    if (digits == 0 || digits > 8) {
      d_.Error(start_, digits ? "a hex number has at most 8 digits" : "&h needs hex digits");
      value = 0;
    }
    Token& t = Push(Tok::Integer, text);
    t.integer = static_cast<int32_t>(static_cast<uint32_t>(value));  // &hFFFFFFFF is -1
    t.number = t.integer;
  }

  void String() {
    std::string text;
    i_++;
    for (;;) {
      // The newline is left unread, so the statement still ends with its line, and the text so far
      // becomes the token.
      if (i_ >= s_.size() || s_[i_] == '\n') {
        d_.Error(start_, "the string has no closing quote");
        break;
      }
      if (s_[i_] == '"') {
        // A doubled quote stands for one: "a""b" reads as a"b.
        if (At(i_ + 1) == '"') {
          text += '"';
          i_ += 2;
          continue;
        }
        i_++;
        break;
      }
      text += s_[i_++];
    }
    Push(Tok::String, text);
  }

  const std::string& s_;
  Diagnostics& d_;
  size_t i_ = 0, lineStart_ = 0;
  int line_ = 1;
  Location start_;
  std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> Lex(const std::string& source, Diagnostics& diagnostics) {
  return Lexer(source, diagnostics).Run();
}

// TypeNamed compares against these spellings, so changing one also changes the name that scripts
// must use for the type.
const char* TypeName(Type t) {
  switch (t) {
    case Type::Error:
      return "?";
    case Type::Void:
      return "no value";
    case Type::Integer:
      return "Integer";
    case Type::Double:
      return "Double";
    case Type::Boolean:
      return "Boolean";
    case Type::String:
      return "String";
    case Type::Nothing:
      return "Nothing";
    case Type::Picture:
      return "Picture";
    case Type::Graphics:
      return "Graphics";
    case Type::Sprite:
      return "Sprite";
    case Type::SpriteSurface:
      return "SpriteSurface";
  }
  return "?";
}

// Ignores case. Void, Nothing and Error are left out of the list, so their texts do not name a
// type; Error is the answer for an unknown name.
Type TypeNamed(const std::string& name) {
  static const Type kNamed[] = {Type::Integer, Type::Double,   Type::Boolean, Type::String,
                                Type::Picture, Type::Graphics, Type::Sprite,  Type::SpriteSurface};
  std::string lower = Lower(name);
  for (Type t : kNamed)
    if (lower == Lower(TypeName(t))) return t;
  return Type::Error;
}

}  // namespace basic
