// Tokens to the syntax tree, by recursive descent. Every syntax error is
// reported with its position; the parser then skips to the end of the line
// and goes on, so that one load reports them all. Nesting is bounded, so
// that no input exhausts the native stack.
#include <cctype>

#include "basic/internal.h"

namespace basic {

namespace {

constexpr int kDeepest = 100;  // nested blocks and expressions
// With kDeepest, what bounds the operands an expression leaves on the stack.
constexpr size_t kMostParameters = 64;

// Kept in lower case, because Reserved compares them with a token's lowered text. A word missing
// here can name a variable; "byref" is such a word, and Procedure refuses it by itself where a
// parameter starts.
const char* const kReserved[] = {
    "and",  "as",   "byval",   "case", "const",    "control", "dim",    "do",   "else", "elseif",
    "end",  "exit", "false",   "for",  "function", "if",      "is",     "loop", "mod",  "new",
    "next", "not",  "nothing", "or",   "rem",      "return",  "select", "step", "sub",  "then",
    "to",   "true", "until",   "wend", "while",    "window",  "xor"};

bool Reserved(const std::string& lower) {
  for (const char* k : kReserved)
    if (lower == k) return true;
  return false;
}

// Caught in Run alone, so it ends the whole parse. What was parsed before it stays in the module.
struct Bail {};      // thrown when nesting is too deep or errors are too many
// Unlike Syntax, it makes its catcher skip nothing: the closer that was met is still the next
// token, and an enclosing block may need it as its own end.
struct Unclosed {};  // a block ends at the closer of an enclosing one, reported

class Parser {
 public:
  // The tokens are held by reference and must outlive the parser. There must be at least one and
  // the last must be Tok::End, since Peek repeats the last token for good and the loops rely on
  // meeting End to stop.
  Parser(const std::vector<Token>& tokens, Module& m, Diagnostics& d) : t_(tokens), m_(m), d_(d) {}

  // Top deals with Syntax and Unclosed itself, so Bail is the one parser exception left to catch
  // here.
  void Run() {
    try {
      Top();
    } catch (const Bail&) {
    }
  }

 private:
  // Tokens.
  const Token& Peek(int ahead = 0) const {
    // Looking past the end gives the last token again, so lookahead needs no bounds check by its
    // callers.
    size_t k = std::min(i_ + ahead, t_.size() - 1);
    return t_[k];
  }
  // The word must be given in lower case; that is what makes keywords match in any case.
  bool IsWord(const char* word, int ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Tok::Name && t.lower == word;
  }
  bool IsSymbol(const char* symbol) const {
    return Peek().kind == Tok::Symbol && Peek().text == symbol;
  }
  // A ':' between statements is a Newline token too, with ":" as its text, so it ends a statement
  // just as the end of the line does.
  bool AtLineEnd() const { return Peek().kind == Tok::Newline || Peek().kind == Tok::End; }
  // Stays on the last token once there. The reference points into the token list, not at the
  // current position, so callers may keep it while they parse on.
  const Token& Take() {
    const Token& t = Peek();
    if (i_ < t_.size() - 1) i_++;
    return t;
  }
  bool Accept(const char* word) {
    if (!IsWord(word)) return false;
    Take();
    return true;
  }
  bool AcceptSymbol(const char* symbol) {
    if (!IsSymbol(symbol)) return false;
    Take();
    return true;
  }

  // Errors. A statement with an error is dropped up to the end of its line.
  struct Syntax {};
  // Reports, then leaves by exception: Bail when the diagnostics are full, otherwise Syntax, which
  // the nearest loop over statements, controls or declarations catches to skip ahead and continue.
  [[noreturn]] void Fail(const Token& at, const std::string& message) {
    d_.Error(at.at, message);
    if (d_.Full()) throw Bail();
    throw Syntax();
  }
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::End:
        return "the end of the file";
      case Tok::Newline:
        return t.text.empty() ? "the end of the line" : "':'";
      case Tok::String:
        return "a string";
      case Tok::Integer:
      case Tok::Double:
        return "the number " + t.text;
      default:
        return "'" + t.text + "'";
    }
  }
  void Expect(const char* word, const char* what) {
    if (!Accept(word))
      Fail(Peek(), std::string("expected ") + what + ", found " + Describe(Peek()));
  }
  void ExpectSymbol(const char* symbol) {
    if (!AcceptSymbol(symbol))
      Fail(Peek(), std::string("expected '") + symbol + "', found " + Describe(Peek()));
  }
  // Takes one separator, a ':' or a line's end. At the end of the file it succeeds without moving,
  // so a last line needs no line break.
  void EndOfStatement() {
    if (!AtLineEnd()) Fail(Peek(), "expected the end of the statement, found " + Describe(Peek()));
    Take();
  }
  // Stops after the first Newline token, which may be a ':', so a statement behind a colon on the
  // same line is still parsed and checked. At the end of the file it takes nothing; the callers'
  // loops test for End themselves.
  void SkipLine() {
    while (!AtLineEnd()) Take();
    if (Peek().kind == Tok::Newline) Take();
  }
  void SkipNewlines() {
    while (Peek().kind == Tok::Newline) Take();
  }
  // For names the script declares, and for classes. Members after a '.' don't come through here,
  // so they may be spelled like keywords.
  const Token& TakeName(const char* what) {
    const Token& t = Peek();
    if (t.kind != Tok::Name) Fail(t, std::string("expected ") + what + ", found " + Describe(t));
    if (Reserved(t.lower)) Fail(t, "'" + t.text + "' is a keyword, not a name");
    return Take();
  }
  Type TakeType() {
    const Token& t = Peek();
    if (t.kind != Tok::Name) Fail(t, "expected a type, found " + Describe(t));
    Type type = TypeNamed(t.text);
    if (type == Type::Error) {
      // The candidates for the suggestion are the types a script can write. When Closest gives an
      // empty string the message ends without a suggestion.
      std::vector<std::string> names;
      for (Type k : {Type::Integer, Type::Double, Type::Boolean, Type::String, Type::Picture,
                     Type::Graphics, Type::Sprite, Type::SpriteSurface})
        names.push_back(TypeName(k));
      std::string close = Closest(t.text, names);
      Fail(t, "unknown type '" + t.text + "'" +
                  (close.empty() ? "" : "; did you mean " + close + "?"));
    }
    Take();
    return type;
  }

  // Counts one level of nesting for as long as it lives, so the count falls again on a normal
  // return and when Syntax or Unclosed unwinds through it. If the constructor throws, the
  // destructor does not run and the count stays high, which does no harm as Bail ends the parse.
  struct Depth {
    Depth(Parser& p, const Token& at) : p_(p) {
      if (++p_.depth_ > kDeepest) {
        p_.d_.Error(at.at, "nested too deeply");
        throw Bail();
      }
    }
    ~Depth() { p_.depth_--; }
    Parser& p_;
  };

  // Nodes.
  Expr* NewExpr(E kind, const Token& at) {
    m_.exprs.push_back(std::make_unique<Expr>());
    Expr* e = m_.exprs.back().get();
    e->kind = kind;
    e->at = at.at;
    return e;
  }
  Stmt* NewStmt(S kind, const Token& at) {
    m_.stmts.push_back(std::make_unique<Stmt>());
    Stmt* s = m_.stmts.back().get();
    s->kind = kind;
    s->at = at.at;
    return s;
  }

  // The module: the window, module variables and constants, Subs and Functions.
  void Top() {
    // Each pass parses one declaration. After Syntax the rest of the line is skipped. After
    // Unclosed nothing is, because the token that stopped the block may be the Sub or Function
    // that starts the next procedure.
    for (;;) {
      SkipNewlines();
      if (Peek().kind == Tok::End) return;
      try {
        if (IsWord("window")) {
          Window();
        } else if (IsWord("dim") || IsWord("const")) {
          Declaration(m_.globals);
        } else if (IsWord("sub") || IsWord("function")) {
          Procedure();
        } else {
          Fail(Peek(), "expected Window, Dim, Const, Sub or Function here, found " +
                           Describe(Peek()) + " (statements go inside a Sub)");
        }
      } catch (const Syntax&) {
        SkipLine();
      } catch (const Unclosed&) {
      }
    }
  }

  void Window() {
    const Token& at = Take();
    WindowDecl& w = m_.window;
    if (w.present) Fail(at, "a script declares one Window");
    // Set before the rest is parsed, so a Window whose first line has an error still counts as the
    // script's one Window.
    w.present = true;
    w.at = at.at;
    const Token& name = TakeName("the window's name");
    w.name = name.lower, w.text = name.text;
    w.width = Expression();
    ExpectSymbol(",");
    w.height = Expression();
    EndOfStatement();
    for (;;) {
      SkipNewlines();
      // Thrown outside the inner try, so it leaves Window for Top, which then sees the end of the
      // file and returns. Errors in a single Control line are caught below and cost just that
      // control.
      if (Peek().kind == Tok::End) Fail(at, "Window without End Window");
      try {
        if (IsWord("end") && IsWord("window", 1)) {
          Take(), Take();
          EndOfStatement();
          return;
        }
        if (!IsWord("control"))
          Fail(Peek(), "expected Control or End Window, found " + Describe(Peek()));
        Take();
        ControlDecl c;
        const Token& cn = TakeName("the control's name");
        c.name = cn.lower, c.text = cn.text, c.at = cn.at;
        Expect("as", "As");
        const Token& cls = TakeName("the control's class");
        c.className = cls.text, c.classAt = cls.at;
        for (int k = 0; k < 4; k++) {
          if (k) ExpectSymbol(",");
          c.bounds.push_back(Expression());
        }
        EndOfStatement();
        // Reached once the whole line has parsed, so a control in the list has its name, its class
        // and four bounds.
        w.controls.push_back(c);
      } catch (const Syntax&) {
        SkipLine();
      }
    }
  }

  void Procedure() {
    const Token& at = Take();
    m_.procStore.push_back(std::make_unique<Proc>());
    Proc* p = m_.procStore.back().get();
    p->isFunction = at.lower == "function";
    p->at = at.at;
    const Token& name = TakeName(p->isFunction ? "the Function's name" : "the Sub's name");
    p->name = name.lower, p->text = name.text;
    if (AcceptSymbol("(")) {
      if (!AcceptSymbol(")")) {
        do {
          // Optional and not recorded: parameters are passed by value with or without it.
          Accept("byval");
          if (IsWord("byref")) Fail(Peek(), "ByRef parameters are not supported; pass values");
          Param param;
          const Token& pn = TakeName("a parameter's name");
          param.name = pn.lower, param.text = pn.text, param.at = pn.at;
          Expect("as", "As and the parameter's type");
          param.type = TakeType();
          // Tested before the parameter is added, so the 64th is accepted and the 65th reported.
          if (p->params.size() == kMostParameters)
            Fail(pn, "a Sub or Function takes at most " + std::to_string(kMostParameters) +
                         " parameters");
          p->params.push_back(param);
        } while (AcceptSymbol(","));
        ExpectSymbol(")");
      }
    }
    if (p->isFunction) {
      Expect("as", "As and the Function's type");
      p->result = TakeType();
    }
    // The procedure is listed once its name, parameters and result type are known, and before its
    // body is parsed. Errors in the body therefore leave it listed, while a bad signature keeps it
    // out of procs, though procStore still owns it.
    m_.procs.push_back(p);
    EndOfStatement();
    const char* end = p->isFunction ? "function" : "sub";
    p->body = Statements(
        at, [&] { return IsWord("end") && IsWord(end, 1); },
        p->isFunction ? "End Function" : "End Sub");
    // Statements returned because its test saw End followed by Sub or Function, and it leaves both
    // words for the caller to take.
    Take(), Take();
    EndOfStatement();
  }

  // Statements up to the word that ends the block (not taken); a stray end
  // of another block is reported and skipped.
  template <typename Ends>
  Block Statements(const Token& opener, Ends ends, const char* closer) {
    Depth depth(*this, opener);
    Block block;
    for (;;) {
      SkipNewlines();
      // Thrown outside the try below, so the enclosing block catches it, finds the end of the file
      // as well and reports itself too. With an open If in an open Sub there are two errors, the
      // inner one first.
      if (Peek().kind == Tok::End) Fail(opener, std::string("this block has no ") + closer);
      // Must come before AtCloser, which also recognizes this block's own closer and would report
      // a properly closed block as unclosed.
      if (ends()) return block;
      // The error points at the opener, not at the closer that was met. With "Sub A", "For i = 1
      // To 3", "End Sub", the For is reported as having no Next; Unclosed then reaches the Sub's
      // loop, which finds End Sub still waiting and closes normally, so there is a single error.
      if (AtCloser()) {
        d_.Error(opener.at, std::string("this block has no ") + closer);
        if (d_.Full()) throw Bail();
        throw Unclosed();
      }
      try {
        Statement(block);
      } catch (const Syntax&) {
        SkipLine();
      } catch (const Unclosed&) {
        // An inner block ended at a closer: this block's, or an outer one's.
      }
    }
  }

  // The end of some block, or a Sub or Function that starts: what closes
  // the blocks that are still open.
  bool AtCloser() const {
    if (IsWord("end"))
      return IsWord("sub", 1) || IsWord("function", 1) || IsWord("if", 1) || IsWord("select", 1) ||
             IsWord("window", 1);
    return IsWord("next") || IsWord("wend") || IsWord("loop") || IsWord("case") || IsWord("sub") ||
           IsWord("function");
  }

  // Serves module variables, with the module's list as the block, and declarations inside
  // procedures. "Dim a As Integer, b(3) As Double" makes two statements, each with the position of
  // its own name. Names already added stay in the block when a later one fails.
  void Declaration(Block& block) {
    const Token& at = Take();
    bool isConst = at.lower == "const";
    do {
      Stmt* s = NewStmt(isConst ? S::Const : S::Dim, at);
      const Token& name = TakeName(isConst ? "the constant's name" : "the variable's name");
      s->name = name.lower, s->text = name.text, s->at = name.at;
      if (!isConst && AcceptSymbol("(")) {
        s->isArray = true;
        // Needs at least one bound: for "Dim a()" Expression finds ')' and fails.
        do s->bounds.push_back(Expression());
        while (AcceptSymbol(","));
        if (s->bounds.size() > 2) Fail(name, "arrays have one or two dimensions");
        ExpectSymbol(")");
      }
      if (isConst) {
        // A constant's type may be left out, and then type and typeAt keep what a new statement
        // has. The position is read first, since TakeType moves past it.
        if (Accept("as")) s->typeAt = Peek().at, s->type = TakeType();
      } else {
        Expect("as", "As and the variable's type");
        s->typeAt = Peek().at;
        s->type = TakeType();
      }
      if (AcceptSymbol("=")) {
        if (s->isArray) Fail(Peek(), "an array takes no value in its Dim");
        s->value = Expression();
      } else if (isConst) {
        Fail(Peek(), "expected '=' and the constant's value, found " + Describe(Peek()));
      }
      block.push_back(s);
    } while (AcceptSymbol(","));
    EndOfStatement();
  }

  void Statement(Block& block) {
    const Token& at = Peek();
    if (at.kind != Tok::Name) Fail(at, "expected a statement, found " + Describe(at));
    const std::string& w = at.lower;
    if (w == "dim" || w == "const") return Declaration(block);
    if (w == "if") return If(block);
    if (w == "select") return Select(block);
    if (w == "for") return For(block);
    if (w == "while") return While(block);
    if (w == "do") return Do(block);
    if (w == "exit") {
      Take();
      Stmt* s = NewStmt(S::Exit, at);
      const Token& what = Peek();
      if (what.kind != Tok::Name ||
          !(what.lower == "sub" || what.lower == "function" || what.lower == "for" ||
            what.lower == "while" || what.lower == "do"))
        Fail(what, "expected Sub, Function, For, While or Do after Exit, found " + Describe(what));
      s->name = Take().lower;
      block.push_back(s);
      return EndOfStatement();
    }
    if (w == "return") {
      Take();
      Stmt* s = NewStmt(S::Return, at);
      if (!AtLineEnd()) s->value = Expression();
      block.push_back(s);
      return EndOfStatement();
    }
    if (Reserved(w)) Fail(at, "'" + at.text + "' cannot start a statement here");
    // An assignment or a call, with or without parentheses.
    Expr* target = Postfix(true);
    // Postfix does not read '=', so the first one on a statement is the assignment and later ones
    // compare: "a = b = c" gives a the result of b = c.
    if (AcceptSymbol("=")) {
      Stmt* s = NewStmt(S::Assign, at);
      s->target = target;
      s->value = Expression();
      block.push_back(s);
      return EndOfStatement();
    }
    Stmt* s = NewStmt(S::Call, at);
    if (!AtLineEnd()) {
      // Parentheses have already supplied the arguments, so nothing but the end may follow. A call
      // like "Move (x + 1) * 2, y" does not get here as an Apply, because Postfix left its
      // parenthesis alone.
      if (target->kind == E::Apply)
        Fail(Peek(), "expected '=' or the end of the statement, found " + Describe(Peek()));
      Expr* call = NewExpr(E::Apply, at);
      // Places the call at the name being called: for "a.Move 1" that is Move, not the start of
      // the statement.
      call->at = target->at;
      call->left = target;
      do call->args.push_back(Expression());
      while (AcceptSymbol(","));
      target = call;
    }
    // A call without arguments or parentheses keeps its bare Name or Member as the target, so
    // whoever reads a Call must expect more than Apply here.
    s->target = target;
    block.push_back(s);
    EndOfStatement();
  }

  // Conditions and blocks run in parallel: block k belongs to condition k, and one block more than
  // there are conditions means an Else. "If a ... ElseIf b ... Else ..." gives two conditions and
  // three blocks.
  void If(Block& block) {
    const Token& at = Take();
    Stmt* s = NewStmt(S::If, at);
    // Added before its parts are parsed, as the other compound statements are. After a syntax
    // error the block can hold an If with parts missing, so the tree is complete only when no
    // error was reported.
    block.push_back(s);
    s->conditions.push_back(Expression());
    Expect("then", "Then");
    // Anything after Then on the line selects the one-line form. A ':' counts as the end of the
    // line, so "If c Then : x = 1" opens a block that needs End If.
    if (!AtLineEnd()) {
      // One line: If c Then statement [: statement] [Else statement].
      s->blocks.emplace_back();
      OneLine(s->blocks.back(), at);
      if (Accept("else")) {
        s->blocks.emplace_back();
        OneLine(s->blocks.back(), at);
      }
      return EndOfStatement();
    }
    Take();
    auto ends = [&] {
      return IsWord("elseif") || IsWord("else") || (IsWord("end") && IsWord("if", 1));
    };
    s->blocks.push_back(Statements(at, ends, "End If"));
    for (;;) {
      if (Accept("elseif")) {
        s->conditions.push_back(Expression());
        Expect("then", "Then");
        EndOfStatement();
        s->blocks.push_back(Statements(at, ends, "End If"));
      } else if (Accept("else")) {
        EndOfStatement();
        // After Else just End If closes the block, so a second Else or an ElseIf is refused as a
        // keyword that cannot start a statement.
        s->blocks.push_back(Statements(
            at, [&] { return IsWord("end") && IsWord("if", 1); }, "End If"));
      } else {
        // Both tests above failed, and the block stopped at ElseIf, Else or End If, so the next
        // two tokens are End and If.
        Take(), Take();
        return EndOfStatement();
      }
    }
  }

  void OneLine(Block& block, const Token& at) {
    Depth depth(*this, at);
    for (;;) {
      if (IsWord("if")) Fail(Peek(), "a one-line If holds no other If");
      Statement1(block);
      // Goes on when a ':' is followed by another statement: in "If c Then a = 1: b = 2" both
      // depend on c. A line's real end has other text and stops the list, and so does a ':' that
      // ends the line; the separator is left for If to take.
      if (Peek().kind == Tok::Newline && Peek().text == ":" && !IsWord("else", 1) &&
          Peek(1).kind != Tok::Newline && Peek(1).kind != Tok::End) {
        Take();
        continue;
      }
      return;
    }
  }
  // A statement that ends before a ':' or Else of a one-line If.
  void Statement1(Block& block) {
    const Token& at = Peek();
    if (at.kind == Tok::Name && (at.lower == "exit" || at.lower == "return")) {
      Take();
      Stmt* s = NewStmt(at.lower == "exit" ? S::Exit : S::Return, at);
      if (at.lower == "exit") {
        const Token& what = Peek();
        if (what.kind != Tok::Name ||
            !(what.lower == "sub" || what.lower == "function" || what.lower == "for" ||
              what.lower == "while" || what.lower == "do"))
          Fail(what,
               "expected Sub, Function, For, While or Do after Exit, found " + Describe(what));
        s->name = Take().lower;
      } else if (!AtLineEnd() && !IsWord("else")) {
        s->value = Expression();
      }
      block.push_back(s);
      return;
    }
    // Dim, Const, loops and Select start with keywords, so this keeps them out of a one-line If.
    if (at.kind != Tok::Name || Reserved(at.lower))
      Fail(at, "expected a simple statement after Then, found " + Describe(at));
    Expr* target = Postfix(true);
    if (AcceptSymbol("=")) {
      Stmt* s = NewStmt(S::Assign, at);
      s->target = target;
      s->value = Expression();
      block.push_back(s);
      return;
    }
    Stmt* s = NewStmt(S::Call, at);
    if (!AtLineEnd() && !IsWord("else")) {
      Expr* call = NewExpr(E::Apply, at);
      call->left = target;
      do call->args.push_back(Expression());
      while (AcceptSymbol(","));
      target = call;
    }
    s->target = target;
    block.push_back(s);
  }

  void Select(Block& block) {
    const Token& at = Take();
    Expect("case", "Case");
    Stmt* s = NewStmt(S::Select, at);
    block.push_back(s);
    s->value = Expression();
    EndOfStatement();
    SkipNewlines();
    // Stops a clause's body at the next Case or at End Select without taking it; the loop below
    // then decides which it was.
    auto ends = [&] { return IsWord("case") || (IsWord("end") && IsWord("select", 1)); };
    for (;;) {
      SkipNewlines();
      if (IsWord("end") && IsWord("select", 1)) {
        Take(), Take();
        return EndOfStatement();
      }
      const Token& c = Peek();
      if (!Accept("case")) Fail(c, "expected Case or End Select, found " + Describe(c));
      CaseClause clause;
      clause.at = c.at;
      if (Accept("else")) {
        clause.isElse = true;
      } else {
        do {
          // A single value has a null high end: "Case 1, 5 To 9" gives {1, null} and {5, 9}. The
          // first Expression stops before To because To is no operator.
          Expr* low = Expression();
          Expr* high = Accept("to") ? Expression() : nullptr;
          clause.items.push_back({low, high});
        } while (AcceptSymbol(","));
      }
      // "Case 1: x = 2" puts the first statement on the Case's line.
      if (Peek().kind == Tok::Newline)
        Take();
      else
        EndOfStatement();
      clause.body = Statements(at, ends, "End Select");
      s->cases.push_back(std::move(clause));
    }
  }

  void For(Block& block) {
    const Token& at = Take();
    Stmt* s = NewStmt(S::For, at);
    block.push_back(s);
    const Token& var = TakeName("the loop's variable");
    // The loop's variable is a plain name; an element or a member after For fails at the '='
    // check.
    s->target = NewExpr(E::Name, var);
    s->target->name = var.lower, s->target->text = var.text;
    ExpectSymbol("=");
    s->value = Expression();
    Expect("to", "To");
    s->limit = Expression();
    if (Accept("step")) s->step = Expression();
    EndOfStatement();
    s->blocks.push_back(Statements(
        at, [&] { return IsWord("next"); }, "Next"));
    Take();
    // The name after Next is optional. When given it must be this loop's variable, compared in
    // lower case, which catches loops closed in the wrong order: "Next i" inside For j is an
    // error.
    if (Peek().kind == Tok::Name && !Reserved(Peek().lower)) {
      const Token& again = Take();
      if (again.lower != var.lower)
        Fail(again, "Next " + again.text + " closes the For of " + var.text);
    }
    EndOfStatement();
  }

  void While(Block& block) {
    const Token& at = Take();
    Stmt* s = NewStmt(S::While, at);
    block.push_back(s);
    s->conditions.push_back(Expression());
    EndOfStatement();
    s->blocks.push_back(Statements(
        at, [&] { return IsWord("wend"); }, "Wend"));
    Take();
    EndOfStatement();
  }

  // The condition may stand after Do or after Loop, and conditionFirst tells which. With neither,
  // conditions stays empty and the loop itself has nothing to end it.
  void Do(Block& block) {
    const Token& at = Take();
    Stmt* s = NewStmt(S::Do, at);
    block.push_back(s);
    if (IsWord("while") || IsWord("until")) {
      s->conditionFirst = true;
      s->until = Take().lower == "until";
      s->conditions.push_back(Expression());
    }
    EndOfStatement();
    s->blocks.push_back(Statements(
        at, [&] { return IsWord("loop"); }, "Loop"));
    const Token& loop = Take();
    if (IsWord("while") || IsWord("until")) {
      if (s->conditionFirst) Fail(Peek(), "a Do loop has its condition at one end only");
      s->until = Take().lower == "until";
      s->conditions.push_back(Expression());
    }
    (void)loop;
    EndOfStatement();
  }

  // Expressions, loosest first: Or Xor, And, Not, comparisons, &, + -,
  // Mod, \, * /, unary minus, postfix.
  Expr* Expression() {
    // Entered anew for each parenthesis, argument and array bound, so each counts one level. The
    // descent through the operator levels costs several native frames per entry, which is why the
    // depth is limited here and not in Level.
    Depth depth(*this, Peek());
    return Or();
  }
  Expr* Binary(const Token& at, const std::string& op, Expr* l, Expr* r) {
    Expr* e = NewExpr(E::Binary, at);
    e->text = op, e->left = l, e->right = r;
    return e;
  }
  // The binary operators by how loosely they bind, loosest first; Not
  // stands between And and the comparisons.
  static constexpr int kNotLevel = 2, kLevels = 8;
  // Level 8 is not in the array but has its own list, so levels 0 to 8 are valid here. Level 2 is
  // empty because Not is a prefix and has a method of its own.
  static const std::vector<const char*>& Operators(int level) {
    static const std::vector<const char*> kOperators[kLevels] = {
        {"or", "xor"}, {"and"},    {},      {"=", "<>", "<", ">", "<=", ">=", "is"},
        {"&"},         {"+", "-"}, {"mod"}, {"\\"}};
    static const std::vector<const char*> kTightest = {"*", "/"};
    return level < kLevels ? kOperators[level] : kTightest;
  }
  // The operator at the next token, of that level, or null.
  const char* OperatorAt(int level) const {
    const Token& t = Peek();
    for (const char* op : Operators(level)) {
      bool word = std::isalpha(static_cast<unsigned char>(op[0]));
      // Operators are compared whole, so "<=" and "<>" have to arrive as single tokens. Word
      // operators match Name tokens in any case.
      if (word ? t.kind == Tok::Name && t.lower == op : t.kind == Tok::Symbol && t.text == op)
        return op;
    }
    return nullptr;
  }
  // Reads one operand a level tighter, then folds operators of this level from the left. In "10 -
  // 4 - 3" the right operand of the first '-' is just 4, which gives (10 - 4) - 3 = 3. In "2 + 3 *
  // 4" the right operand of '+' descends to level 8 and comes back as 3 * 4.
  Expr* Level(int level) {
    if (level > kLevels) return Unary();
    if (level == kNotLevel) return Not();
    Expr* e = Level(level + 1);
    while (const char* op = OperatorAt(level)) {
      const Token& at = Take();
      e = Binary(at, op, e, Level(level + 1));
    }
    return e;
  }
  Expr* Or() { return Level(0); }
  Expr* Not() {
    if (IsWord("not")) {
      const Token& op = Take();
      Depth depth(*this, op);
      Expr* e = NewExpr(E::Unary, op);
      e->text = "not";
      // Calls itself so that "Not Not a" works; the Depth above bounds such a chain. The operand
      // reaches down to the comparisons, so "Not a = b" negates a = b. To the right of a
      // comparison Not is no longer looked for: "a = b = Not c" needs parentheses around Not c.
      e->left = Not();
      return e;
    }
    return Level(kNotLevel + 1);
  }
  Expr* Unary() {
    if (IsSymbol("-") || IsSymbol("+")) {
      const Token& op = Take();
      Depth depth(*this, op);
      // The sign takes a whole postfix expression, so "-a.b(1)" negates the result of a.b(1). As
      // the operand of '*' is read here too, "2 * -3" needs no parentheses.
      Expr* operand = Unary();
      if (op.text == "+") return operand;
      // -2147483648 is an Integer.
      if (operand->kind == E::Integer && operand->number == 2147483648.0) {
        operand->integer = INT32_MIN;
        operand->number = -2147483648.0;
        operand->at = op.at;
        return operand;
      }
      Expr* e = NewExpr(E::Unary, op);
      e->text = "-";
      e->left = operand;
      return e;
    }
    return Postfix();
  }
  // In "Move (x + 1) * 2, y" the parenthesis starts the first argument of
  // a call without parentheses: what follows its closing one continues an
  // argument, where after a call's or an element's parentheses only '.',
  // '(', '=', Else or the end of the statement may come.
  bool ParenthesisStartsArguments() const {
    int depth = 0;
    for (int k = 0;; k++) {
      const Token& t = Peek(k);
      if (t.kind == Tok::Newline || t.kind == Tok::End) return false;
      if (t.kind != Tok::Symbol) continue;
      if (t.text == "(") depth++;
      if (t.text == ")" && --depth == 0) {
        const Token& after = Peek(k + 1);
        if (after.kind == Tok::Newline || after.kind == Tok::End) return false;
        if (after.kind == Tok::Name && after.lower == "else") return false;
        return !(after.kind == Tok::Symbol &&
                 (after.text == "." || after.text == "(" || after.text == "="));
      }
    }
  }

  // Builds from the inside out: "a.b(1)" is an Apply whose left is a Member whose left is the Name
  // a. Apply stands for calls and array elements alike, because no name is looked up here.
  Expr* Postfix(bool statement = false) {
    Expr* e = Primary();
    for (;;) {
      if (IsSymbol(".")) {
        Take();
        const Token& name = Peek();
        if (name.kind != Tok::Name)
          Fail(name, "expected a member's name after '.', found " + Describe(name));
        Take();
        Expr* m = NewExpr(E::Member, name);
        m->name = name.lower, m->text = name.text, m->left = e;
        e = m;
      } else if (IsSymbol("(")) {
        // Only the start of a statement can be a call without parentheses; inside an expression a
        // '(' after a value is taken as its arguments or indices.
        if (statement && ParenthesisStartsArguments()) return e;
        const Token& open = Take();
        Expr* a = NewExpr(E::Apply, open);
        a->at = e->at;
        a->left = e;
        Arguments(a);
        e = a;
      } else {
        return e;
      }
    }
  }
  // The '(' has been taken already. An empty list is allowed, but a comma must be followed by a
  // value.
  void Arguments(Expr* e) {
    if (AcceptSymbol(")")) return;
    do e->args.push_back(Expression());
    while (AcceptSymbol(","));
    ExpectSymbol(")");
  }
  Expr* Primary() {
    const Token& t = Peek();
    switch (t.kind) {
      case Tok::Integer: {
        Take();
        Expr* e = NewExpr(E::Integer, t);
        e->integer = t.integer, e->number = t.number, e->text = t.text;
        return e;
      }
      case Tok::Double: {
        Take();
        Expr* e = NewExpr(E::Double, t);
        e->number = t.number, e->text = t.text;
        return e;
      }
      case Tok::String: {
        Take();
        Expr* e = NewExpr(E::String, t);
        e->text = t.text;
        return e;
      }
      case Tok::Symbol:
        if (t.text == "(") {
          Take();
          // Parentheses leave no node of their own, so "(a)" and "a" give the same tree.
          Expr* e = Expression();
          ExpectSymbol(")");
          return e;
        }
        break;
      case Tok::Name: {
        if (t.lower == "true" || t.lower == "false") {
          Take();
          Expr* e = NewExpr(E::Boolean, t);
          e->integer = t.lower == "true";
          return e;
        }
        if (t.lower == "nothing") {
          Take();
          return NewExpr(E::Nothing, t);
        }
        if (t.lower == "new") {
          Take();
          const Token& cls = TakeName("a class after New");
          Expr* e = NewExpr(E::New, t);
          e->name = cls.lower, e->text = cls.text;
          if (AcceptSymbol("(")) Arguments(e);
          return e;
        }
        // Has to follow the tests for true, false, nothing and new, which are reserved words as
        // well. Other keywords break out to the error at the end.
        if (Reserved(t.lower)) break;
        Take();
        Expr* e = NewExpr(E::Name, t);
        e->name = t.lower, e->text = t.text;
        return e;
      }
      default:
        break;
    }
    Fail(t, "expected a value, found " + Describe(t));
  }

  const std::vector<Token>& t_;
  Module& m_;
  Diagnostics& d_;
  size_t i_ = 0;
  // Shared by blocks and expressions: statements nested 60 blocks deep leave 40 levels for an
  // expression inside them.
  int depth_ = 0;
};

}  // namespace

// Returns nothing about success. After errors the module holds whatever could be parsed, so the
// caller has to look at the diagnostics before using it.
void Parse(const std::vector<Token>& tokens, Module& module, Diagnostics& diagnostics) {
  Parser(tokens, module, diagnostics).Run();
}

}  // namespace basic
