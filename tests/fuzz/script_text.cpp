/*
 * Builds random Basic scripts from a seed, damages script text, and plays a script against the
 * loaded module in the substitute host. A player call resets the host, loads the module and the
 * script, opens the game, sends a few updates, ends the script and then compares the count of live
 * objects with the count before. An empty result means the run passed; other text says what went
 * wrong. The generator keeps its random state and growing output in one object, and the mutator
 * borrows only its random numbers.
 */
#include "tests/fuzz/script_text.h"

#include <memory>
#include <vector>

#include "basic/basic.h"
#include "host/host.h"

namespace fuzz {

namespace {

constexpr int64_t kBudget = 20000;  // backward jumps and calls per call from the host
constexpr int kFrames = 3;

}  // namespace

std::string PlayScriptText(const std::string& text, bool mustLoad) {
  host::Reset();
  if (!host::LoadModule(host::ModulePath())) return "cannot load the module";
  // Counted after the module loads, so objects that loading creates are not blamed on the script.
  const int before = host::LiveObjects();
  std::string errors;
  {
    // The inner block destroys the game and then the script before the objects are counted below;
    // counting inside it would include what they still hold.
    std::unique_ptr<basic::Script> script = basic::LoadText(text, "fuzz.bas", ".", errors);
    if (!script && mustLoad) return "the script did not load:\n" + errors;
    // Damaged text may be refused, and that passes as long as a message explains it. These early
    // returns skip the object count.
    if (!script) return errors.empty() ? "a load failed without a message" : "";
    if (!errors.empty()) return "a script loaded with messages: " + errors;
    // Runtime errors are swallowed and do not fail the run, because generated code can divide by
    // zero or index past an array.
    script->OnError([](const std::string&) {});
    script->OnPrint([](const std::string&) {});
    // Generated loops need not end by themselves: a For may get Step 0 and a Do may have a
    // condition that stays true.
    script->SetBudget(kBudget);
    host::Game game;
    if (script->Start(game)) {
      // The script can close things while it runs, so the surface is checked before each update.
      for (int k = 0; k < kFrames && host::IsAlive(game.surface); k++)
        host::Call(game.surface, "Update");
    }
    // Runs even when Start fails, so both paths reach the object count the same way.
    script->End();
  }
  // The module's tile picture may stay; nothing of the script may.
  if (host::LiveObjects() > before + 1) {
    std::string report = "objects left alive:";
    for (const std::string& o : host::LiveObjectReport()) report += "\n  " + o;
    return report;
  }
  return "";
}

namespace {

// Expression methods return text, while statement methods append lines to the shared output. Both
// draw from the same random state, so adding, removing or reordering a draw changes the rest of
// the script that a seed gives.
class Generator {
 public:
  // Adding 1 turns seed 0 into state 1; from a zero state the shifts and xors in Next would yield
  // only zeros.
  explicit Generator(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

  std::string Script() {
    // The globals and helpers declared here are the names that the expressions and statements
    // below refer to, so renaming one means changing both places.
    out_ = "Window Main 128, 96\n  Control Surface1 As SpriteSurface 0, 0, 128, 96\nEnd Window\n";
    out_ += "Dim gi As Integer = " + IntegerLiteral() + "\nDim gd As Double\nDim gb As Boolean\n";
    out_ += "Dim gs As String\nDim gp As Picture\nDim gsp As Sprite\nDim ga(" +
            std::to_string(Below(6)) + ") As Integer\nDim gsa(3) As Sprite\n";
    out_ += "Const Limit = " + std::to_string(Below(50)) + "\n";
    out_ += "Function Twice(n As Integer) As Integer\n  Return n * 2\nEnd Function\n";
    out_ +=
        "Function Make(w As Integer) As Picture\n  Dim p As Picture = New Picture(1 + w Mod 20, "
        "3)\n"
        "  Return p\nEnd Function\n";
    out_ += "Sub Touch(s As Sprite)\n  If Not s Is Nothing Then s.X = s.X + 1\nEnd Sub\n";
    // The opening handler is always written; each of the other handlers appears about half the
    // time, so scripts without them are covered too.
    Sub("Main_Open()");
    if (Below(2)) Sub("Surface1_NextFrame()");
    if (Below(2)) Sub("Surface1_Collision(s1 As Sprite, s2 As Sprite)");
    if (Below(2)) Sub("Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)");
    if (Below(2)) out_ += "Function Summary() As String\n  Return gs & Str(gi)\nEnd Function\n";
    return out_;
  }

  uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Gives 0 to n - 1. The argument must be positive, since 0 would divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }

 private:
  std::string IntegerLiteral() {
    switch (Below(4)) {
      case 0:
        return std::to_string(Below(10));
      case 1:
        // One random digit followed by F, so the values run from &h0F, 15, to &hFF, 255.
        return "&h" + std::string(1, "0123456789ABCDEF"[Below(16)]) + "F";
      case 2:
        return std::to_string(Below(100000));
      default:
        return "-" + std::to_string(Below(100));
    }
  }

  std::string Integer(int depth) {
    // Every nested call passes depth + 1, also across the four expression methods, so their mutual
    // recursion ends in a plain name or literal past depth 3. Callers that start at 1 or 2 get
    // smaller expressions.
    if (depth > 3) return Below(2) ? IntegerLiteral() : "gi";
    switch (Below(14)) {
      case 0:
        return IntegerLiteral();
      case 1:
        return "gi";
      case 2:
        return "(" + Integer(depth + 1) + " + " + Integer(depth + 1) + ")";
      case 3:
        return "(" + Integer(depth + 1) + " * " + Integer(depth + 1) + ")";
      case 4:
        return "(" + Integer(depth + 1) + " \\ " + Integer(depth + 1) + ")";
      case 5:
        return "(" + Integer(depth + 1) + " Mod " + Integer(depth + 1) + ")";
      case 6:
        // The index is not held to the array's bounds, so out-of-range access is exercised as
        // well.
        return "ga(" + Integer(depth + 1) + ")";
      case 7:
        return "Twice(" + Integer(depth + 1) + ")";
      case 8:
        return "Surface1.ScrollX";
      case 9:
        return "Len(" + String(depth + 1) + ")";
      case 10:
        return "Floor(" + Double(depth + 1) + ")";
      case 11:
        return "Abs(" + Integer(depth + 1) + ")";
      case 12:
        return "RGB(" + Integer(depth + 1) + " And 255, 0, 0)";
      default:
        return "Limit";
    }
  }
  std::string Double(int depth) {
    if (depth > 3) return "gd";
    switch (Below(6)) {
      case 0:
        return std::to_string(Below(100)) + ".5";
      case 1:
        return "gd";
      case 2:
        return "(" + Double(depth + 1) + " / " + Integer(depth + 1) + ")";
      case 3:
        // Abs keeps a negative operand from reaching the square root.
        return "Sqr(Abs(" + Double(depth + 1) + "))";
      case 4:
        return "Rnd()";
      default:
        return "Sin(" + Integer(depth + 1) + ")";
    }
  }
  std::string Boolean(int depth) {
    if (depth > 3) return "gb";
    switch (Below(6)) {
      case 0:
        return Below(2) ? "True" : "False";
      case 1:
        return Integer(depth + 1) + " < " + Integer(depth + 1);
      case 2:
        return "Not " + Boolean(depth + 1);
      case 3:
        return "(" + Boolean(depth + 1) + " And " + Boolean(depth + 1) + ")";
      case 4:
        return "Surface1.KeyTest(Key.Left)";
      default:
        return "gsp Is Nothing";
    }
  }
  std::string String(int depth) {
    if (depth > 3) return "gs";
    switch (Below(4)) {
      case 0:
        return "\"t" + std::to_string(Below(9)) + "\"";
      case 1:
        return "gs & " + String(depth + 1);
      case 2:
        return "Str(" + Integer(depth + 1) + ")";
      default:
        // The remainder lies between -3 and 3, so the start position is 1 to 4, which can lie
        // beyond the end of a short string such as "t5".
        return "Mid(" + String(depth + 1) + ", 1 + Abs(" + Integer(depth + 1) + " Mod 4))";
    }
  }

  void Line(int indent, const std::string& text) {
    out_ += std::string(indent * 2, ' ') + text + "\n";
  }

  void Statements(int indent, int count) {
    for (int k = 0; k < count; k++) Statement(indent);
  }

  void Statement(int indent) {
    const int depth = indent;
    // Past indent 3 only the first twelve cases, all single lines, can be drawn. Blocks indent
    // their bodies further, so this is what ends the recursion between Statement and Statements.
    switch (Below(indent > 3 ? 12 : 19)) {
      case 0:
        Line(indent, "gi = " + Integer(0));
        break;
      case 1:
        Line(indent, "gd = " + Double(0));
        break;
      case 2:
        Line(indent, "gb = " + Boolean(0));
        break;
      case 3:
        Line(indent, "gs = " + String(0));
        break;
      case 4:
        Line(indent, "ga(" + Integer(1) + ") = " + Integer(1));
        break;
      case 5:
        Line(indent, "gp = Make(" + Integer(1) + ")");
        break;
      case 6:
        Line(indent, "gsp = Surface1.NewSprite(gp, " + Integer(2) + ", " + Integer(2) + ")");
        break;
      case 7:
        // Gives the sprite a second holder, so a later Touch can reach one that was closed through
        // gsp.
        Line(indent, "gsa(" + Integer(2) + ") = gsp");
        break;
      case 8:
        Line(indent, "Touch gsa(" + std::to_string(Below(4)) + ")");
        break;
      case 9:
        Line(indent, "gsp.Group = " + Integer(2));
        break;
      case 10:
        Line(indent, Below(2) ? "Surface1.Scroll 1, 0" : "gsp.Close");
        break;
      case 11:
        Line(indent, "If " + Boolean(1) + " Then gi = gi + 1 Else gs = \"\"");
        break;
      case 12:
        Line(indent, "If " + Boolean(1) + " Then");
        Statements(indent + 1, 1 + Below(3));
        Line(indent, "ElseIf " + Boolean(1) + " Then");
        Statements(indent + 1, Below(2));
        Line(indent, "Else");
        Statements(indent + 1, Below(2));
        Line(indent, "End If");
        break;
      case 13: {
        // Named after the indent, so nested loops get different counters: a loop at indent 1 uses
        // i1 and one inside it at indent 2 uses i2.
        std::string v = "i" + std::to_string(depth);
        // The optional step runs from -2 to 2, so loops can count down, skip their body or stand
        // still at 0.
        Line(indent, "For " + v + " = " + Integer(2) + " To " + Integer(2) +
                         (Below(2) ? " Step " + std::to_string(Below(5) - 2) : ""));
        Statements(indent + 1, 1 + Below(3));
        if (Below(3) == 0) Line(indent + 1, "If " + Boolean(2) + " Then Exit For");
        Line(indent, "Next");
        break;
      }
      case 14:
        Line(indent, "While " + Boolean(1));
        Statements(indent + 1, 1 + Below(2));
        // Leaves at the end of the first pass, so the condition decides only whether the body runs
        // at all.
        Line(indent + 1, "Exit While");
        Line(indent, "Wend");
        break;
      case 15:
        Line(indent, "Do");
        Statements(indent + 1, 1 + Below(2));
        Line(indent, Below(2) ? "Loop Until " + Boolean(1) : "Loop While " + Boolean(1));
        break;
      case 16:
        Line(indent, "Select Case " + Integer(1));
        Line(indent + 1, "Case 0, 1");
        Statements(indent + 2, 1);
        Line(indent + 1, "Case 2 To 5");
        Statements(indent + 2, 1);
        Line(indent + 1, "Case Else");
        Statements(indent + 2, Below(2));
        Line(indent, "End Select");
        break;
      case 17: {
        // The number grows through the whole script, so two of these locals never share a name,
        // even within one handler.
        std::string g = "g" + std::to_string(names_++);
        // Make(3) returns a picture 4 wide and 3 high, so pixel 1, 1 written below exists, while
        // the column read from is random.
        Line(indent, "Dim " + g + " As Graphics = Make(3).Graphics");
        Line(indent, g + ".ForeColor = " + Integer(2));
        Line(indent, g + ".FillRect " + Integer(2) + ", 0, 2, 2");
        Line(indent, g + ".Pixel(1, 1) = " + g + ".Pixel(" + Integer(2) + ", 0)");
        break;
      }
      default:
        Line(indent, "Print " + String(1));
        break;
    }
  }

  void Sub(const std::string& header) {
    out_ += "Sub " + header + "\n";
    Statements(1, 1 + Below(6));
    out_ += "End Sub\n";
  }

  uint64_t state_;
  std::string out_;
  int names_ = 0;  // of the locals made so far
};

}  // namespace

std::string RandomScript(uint64_t seed) { return Generator(seed).Script(); }

// Makes one to four edits and may leave text that no longer parses, which suits a player call with
// mustLoad false. Empty text comes back unchanged.
std::string Mutate(const std::string& script, uint64_t seed) {
  Generator g(seed);
  std::string text = script;
  const char kPieces[] = "()=,.:_'\"&+-*\\ \nAIf Then End Sub For Next Dim As";
  // Stops once an erase has emptied the text, because Below(0) would divide by zero.
  for (int k = 1 + g.Below(4); k > 0 && !text.empty(); k--) {
    size_t at = static_cast<size_t>(g.Below(static_cast<int>(text.size())));
    switch (g.Below(3)) {
      case 0:
        text.erase(at, 1 + g.Below(8));
        break;
      case 1:
        // Repeats up to 40 characters just before themselves; substr shortens the piece at the end
        // of the text.
        text.insert(at, text.substr(at, 1 + g.Below(40)));
        break;
      default:
        // Overwrites one character with a single character from the table, not a whole word. The -
        // 1 leaves out the terminating null.
        text[at] = kPieces[g.Below(static_cast<int>(sizeof kPieces) - 1)];
        break;
    }
  }
  return text;
}

}  // namespace fuzz
