// The language case by case: each statement form and operator runs and
// shows its result; each mistake gives its message before anything runs;
// each run-time error names its line and the chain of calls, and the game
// goes on. Every case leaves the ledger clean and no object alive.
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/basic/harness.h"

namespace basic_test {

namespace {
// Set by SetUpTestSuite and asserted by SetUp. A module that failed to load thus shows up as a
// failure of the tests themselves, before any script is run against a host without it.
bool sLoaded = false;
}

// googletest calls this once before the first test of a suite, and RunCases, LoadCases and
// FaultCases inherit it. In one process the host is therefore reset and the module loaded again
// for each of these suites, not once for the program.
void ScriptTest::SetUpTestSuite() {
  host::Reset();
  sLoaded = host::LoadModule(host::ModulePath());
}

// Takes the baselines that TearDown compares with. The ledger and the object count belong to the
// process, so what earlier tests left in them must not be charged to this one.
void ScriptTest::SetUp() {
  // A fatal failure here makes googletest skip the test's body, so no script starts without the
  // module.
  ASSERT_TRUE(sLoaded);
  ledgerBefore = host::LedgerErrors().size();
  liveBefore = host::LiveObjects();
}

// Ends the script first, since the objects it holds would otherwise still count as alive. Then it
// looks at what this test added to the ledger and to the live objects. Leaks and breaches
// therefore fail a test even when its body checks nothing of the kind.
void ScriptTest::TearDown() {
  End();
  std::vector<std::string> all = host::LedgerErrors();
  // Drops the entries that were there before the test: with 2 before and 3 now, one is left to
  // report. The min keeps the erase within the vector should the ledger have become shorter than
  // the baseline, say 1 entry now against 2 before, where erasing 2 would run past the end.
  all.erase(all.begin(), all.begin() + std::min(ledgerBefore, all.size()));
  EXPECT_THAT(all, testing::IsEmpty());
  // The module's tile picture may be made by the first game that paints.
  EXPECT_LE(host::LiveObjects(), liveBefore + 1);
}

// Compiles a script without starting it. On a mistake it returns null and leaves the messages in
// errors, which is why callers print errors when they assert on the pointer. Clearing errors first
// lets a test load several scripts in turn without mixing their messages; runErrors is not cleared
// and goes on collecting.
std::unique_ptr<basic::Script> ScriptTest::Load(const std::string& source, const std::string& name,
                                                const std::string& folder) {
  errors.clear();
  std::unique_ptr<basic::Script> loaded =
      basic::LoadText(source, name, std::string(KX_SOURCE_DIR) + "/" + folder, errors);
  // The handler has to be in place before Start, because Main_Open runs during Start and its
  // errors would otherwise miss runErrors. It captures this fixture, so a loaded script must not
  // report errors after the fixture is gone; End takes care of that for the script member.
  if (loaded) loaded->OnError([this](const std::string& text) { runErrors.push_back(text); });
  return loaded;
}

// Begins with a fresh Game so that nothing of a script started earlier remains in it. The Game is
// a member because tests go on using it after the start, for example to call Run on game.surface.
// Main_Open has run by the time this returns, and a run-time error in it does not make the result
// false.
bool ScriptTest::Start(basic::Script& s) {
  game = host::Game();
  return s.Start(game);
}

// May be called with no script loaded, after a failed load, or twice: the reset leaves null, which
// the test in front of the call catches. TearDown can therefore call it whatever the test has
// done.
void ScriptTest::End() {
  if (script) script->End();
  script.reset();
}

// Reads a file, its path relative to the source root, in one go. Binary mode keeps the line ends
// as they are in the file on every platform. A file that cannot be opened is not reported: it
// gives an empty string, just as an empty file does.
std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// A script around the case: Show(text) collects what the case shows, its
// statements run in Main_Open and its own Subs and module variables follow.
const char* const kWindow =
    "Window Main 64, 64\n"
    "  Control Surface1 As SpriteSurface 0, 0, 64, 64\n"
    "End Window\n"
    "Dim shown As String\n"
    "Sub Show(text As String)\n"
    "  shown = shown & text & \";\"\n"
    "End Sub\n"
    "Function Summary() As String\n"
    "  Return shown\n"
    "End Function\n";
// The number of lines in kWindow, which must be changed together with it. FaultCases works out its
// expected line numbers from this, while the test of the call chain has lines counted from it
// written into its message.
const int kWindowLines = 10;

std::string Wrap(const std::string& body, const std::string& module) {
  return std::string(kWindow) + "Sub Main_Open()\n" + body + "\nEnd Sub\n" + module + "\n";
}

// One program and its output. The output is compared as a whole, so a statement that runs once too
// often or in the wrong order fails the case as surely as a wrong value does.
struct RunCase {
  // Free text for the reader. The test's name is made from its letters and digits alone.
  const char* name;
  const char* body;
  // What the calls of Show leave behind, each text followed by a semicolon. Two calls give "a;b;",
  // whereas values joined within one call run together, such as "02;" for 0 and 2.
  const char* expected;
  // Subs, Functions and module variables placed after Main_Open. The default lets a case that
  // needs none stop after three strings.
  const char* module = "";
};

const RunCase kRunCases[] = {
    {"comments and Rem", "Show \"a\" ' a comment\nRem a remark\nShow \"b\"", "a;b;"},
    {"continuation", "Show Str(1 + _\n  2)", "3;"},
    {"case-insensitive", "DIM x AS INTEGER = 4\nshow STR(X)", "4;"},
    {"literals", "Show Str(&h10) & Str(&hFFFFFFFF) & Str(1.5) & Str(2e3)", "16-11.52000;"},
    {"quotes in strings", "Show \"say \"\"hi\"\"\"", "say \"hi\";"},
    {"True False Nothing",
     "Dim s As Sprite = Nothing\nIf s Is Nothing And True And Not False Then Show \"yes\"", "yes;"},
    {"Dim with and without a value", "Dim a As Integer\nDim b As Double = 2\nShow Str(a) & Str(b)",
     "02;"},
    {"several Dims on a line", "Dim a As Integer = 1, b As String = \"x\"\nShow Str(a) & b", "1x;"},
    {"arrays", "Dim a(2) As Integer\na(0) = 5\na(2) = 7\nShow Str(a(0) + a(1) + a(2))", "12;"},
    {"two-dimensional arrays",
     "Dim m(2, 3) As Integer\nm(2, 3) = 9\nm(1, 0) = 1\nShow Str(m(2, 3) + m(1, 0))", "10;"},
    {"Const", "Const Speed = 3\nConst Name As String = \"n\"\nShow Str(Speed * 2) & Name", "6n;"},
    {"module Const and variables", "Show Str(Limit) & Str(count)\ncount = 2\nShow Str(count)",
     "101;2;", "Const Limit = 10\nDim count As Integer = 1"},
    {"Sub and Function", "Twice 4\nShow Str(Square(3))", "8;9;",
     "Sub Twice(n As Integer)\n  Show Str(2 * n)\nEnd Sub\n"
     "Function Square(n As Integer) As Integer\n  Return n * n\nEnd Function"},
    {"Function assigns its name", "Show Str(Half(9.0))", "4.5;",
     "Function Half(x As Double) As Double\n  Half = x / 2\nEnd Function"},
    {"recursion", "Show Str(Fact(10))", "3628800;",
     "Function Fact(n As Integer) As Integer\n  If n <= 1 Then Return 1\n  Return n * Fact(n - "
     "1)\nEnd Function"},
    {"calls with and without parentheses", "Two 1, 2\nTwo(3, 4)\nCall0\nCall0()", "12;34;0;0;",
     "Sub Two(a As Integer, b As Integer)\n  Show Str(a) & Str(b)\nEnd Sub\nSub Call0()\n  Show "
     "\"0\"\nEnd Sub"},
    {"Exit Sub and Exit Function", "Early\nShow Str(Find())", "e;3;",
     "Sub Early()\n  Show \"e\"\n  Exit Sub\n  Show \"never\"\nEnd Sub\n"
     "Function Find() As Integer\n  For i = 1 To 10\n    If i = 3 Then\n      Find = i\n      Exit "
     "Function\n"
     "    End If\n  Next\nEnd Function"},
    {"If ElseIf Else",
     "For i = 1 To 3\n  If i = 1 Then\n    Show \"one\"\n  ElseIf i = 2 Then\n    Show \"two\"\n  "
     "Else\n"
     "    Show \"more\"\n  End If\nNext",
     "one;two;more;"},
    {"one-line If with Else",
     "If 1 > 2 Then Show \"a\" Else Show \"b\"\nIf True Then Show \"c\": Show \"d\"", "b;c;d;"},
    {"Select Case with lists, ranges and Else",
     "For i = 0 To 7\n  Select Case i\n    Case 0\n      Show \"zero\"\n    Case 1, 3\n      Show "
     "\"odd\"\n"
     "    Case 4 To 6\n      Show \"mid\"\n    Case Else\n      Show \"other\"\n  End Select\nNext",
     "zero;odd;other;odd;mid;mid;mid;other;"},
    {"Select Case on Strings",
     "Select Case \"b\"\n  Case \"a\": Show \"A\"\n  Case \"b\": Show \"B\"\nEnd Select", "B;"},
    {"For with Step", "For i = 10 To 1 Step -3\n  Show Str(i)\nNext i", "10;7;4;1;"},
    {"For that runs no pass", "For i = 1 To 0\n  Show \"never\"\nNext\nShow Str(i)", "1;"},
    {"For with a Double", "Dim x As Double\nFor x = 0 To 1 Step 0.5\n  Show Str(x)\nNext",
     "0;0.5;1;"},
    {"Exit For", "For i = 1 To 100\n  If i = 3 Then Exit For\nNext\nShow Str(i)", "3;"},
    {"While Wend and Exit While",
     "Dim n As Integer = 0\nWhile n < 10\n  n = n + 1\n  If n = 4 Then Exit While\nWend\nShow "
     "Str(n)",
     "4;"},
    {"Do While at the top", "Dim n As Integer = 0\nDo While n < 3\n  n = n + 1\nLoop\nShow Str(n)",
     "3;"},
    {"Do Until at the top", "Dim n As Integer = 5\nDo Until n >= 3\n  n = n + 1\nLoop\nShow Str(n)",
     "5;"},
    {"Do Loop While at the end runs once",
     "Dim n As Integer = 5\nDo\n  n = n + 1\nLoop While n < 3\nShow Str(n)", "6;"},
    {"Do Loop Until at the end",
     "Dim n As Integer = 0\nDo\n  n = n + 2\nLoop Until n >= 5\nShow Str(n)", "6;"},
    {"Do Loop with Exit Do",
     "Dim n As Integer = 0\nDo\n  n = n + 1\n  If n = 7 Then Exit Do\nLoop\nShow Str(n)", "7;"},
    {"Integer operators",
     "Show Str(7 + 2) & Str(7 - 2) & Str(7 * 2) & Str(7 \\ 2) & Str(7 Mod 2) & Str(-7 \\ 2)",
     "951431-3;"},
    {"/ gives a Double", "Show Str(7 / 2) & Str(6 / 3)", "3.52;"},
    {"Integer widens to Double", "Dim d As Double = 3\nShow Str(d + 1) & Str(1 + 0.5)", "41.5;"},
    {"comparisons",
     "If 1 < 2 And 2 <= 2 And 3 > 2 And 3 >= 3 And 1 <> 2 And 1 = 1.0 Then Show \"ok\"", "ok;"},
    {"String comparisons", "If \"a\" < \"b\" And \"x\" = \"x\" Then Show \"ok\"", "ok;"},
    {"logic on Booleans",
     "Show Str(CInt(0)) \nIf (True Xor False) And Not (False Or False) Then Show \"ok\"", "0;ok;"},
    {"bitwise on Integers", "Show Str(12 And 10) & Str(12 Or 3) & Str(6 Xor 3) & Str(Not 0)",
     "8155-1;"},
    {"& and + join Strings", "Show \"a\" & \"b\" + \"c\"", "abc;"},
    {"Abs Min Max", "Show Str(Abs(-3)) & Str(Abs(-2.5)) & Str(Min(3, 4)) & Str(Max(3, 4.5))",
     "32.534.5;"},
    {"Sqr Sin Cos", "Show Str(Sqr(16)) & Str(Sin(0)) & Str(Cos(0))", "401;"},
    {"Floor Round CInt",
     "Show Str(Floor(-2.5)) & Str(Round(2.5)) & Str(Round(-2.5)) & Str(CInt(1.4))", "-33-31;"},
    {"CDbl Str Val", "Show Str(CDbl(3) / 2) & Str(Val(\" 12.5xyz\")) & Str(Val(\"nope\"))",
     "1.512.50;"},
    {"Len Mid Chr", "Show Str(Len(\"hello\")) & Mid(\"hello\", 2, 3) & Mid(\"hello\", 4) & Chr(65)",
     "5ellloA;"},
    {"RGB", "Show Str(RGB(255, 0, 128)) & Str(RGB(0, 1, 0))", "16711808256;"},
    {"Rnd is the same for the same seed",
     "Randomize 7\nDim a As Double = Rnd()\nRandomize 7\nIf a = Rnd() And a >= 0 And a < 1 Then "
     "Show \"same\"",
     "same;"},
    {"Rnd's first numbers", "Randomize 1\nShow Str(Floor(Rnd() * 1000)) & Str(Floor(Rnd() * 1000))",
     "316891;"},
    {"key names", "Show Str(Key.Left) & Str(Key.Space) & Str(Key.A) & Str(Key.F1)", "123490122;"},
    {"members of the surface",
     "Surface1.FrameSpeed = 2\nShow Str(Surface1.FrameSpeed)\nSurface1.ClickToStop = False\n"
     "If Not Surface1.ClickToStop Then Show \"off\"",
     "2;off;"},
    {"sprites and pictures",
     "Dim p As Picture = New Picture(8, 4)\nDim s As Sprite = Surface1.NewSprite(p, 10, 20)\ns.X = "
     "s.X + 1\n"
     "Show Str(s.X) & Str(s.Y) & Str(s.Image.Width) & Str(p.Height)",
     "112084;"},
    {"graphics",
     "Dim p As Picture = New Picture(4, 4)\nDim g As Graphics = p.Graphics\ng.ForeColor = "
     "&hFF0000\n"
     "g.FillRect 0, 0, 2, 2\ng.Pixel(3, 3) = 5\nShow Str(g.Pixel(1, 1)) & Str(g.Pixel(3, 3)) & "
     "Str(g.Pixel(2, 2))",
     "16711680516777215;"},
    {"objects in arrays and parameters",
     "Dim ps(1) As Picture\nps(0) = New Picture(2, 3)\nKeepIt ps(0)\nShow Str(Area(ps(0)))", "6;",
     "Dim kept As Picture\nSub KeepIt(p As Picture)\n  kept = p\nEnd Sub\n"
     "Function Area(p As Picture) As Integer\n  Return p.Width * p.Height\nEnd Function"},
    {"an object parameter assigned in its Sub", "Swap New Picture(1, 1)", "Nothing;",
     "Sub Swap(p As Picture)\n  p = Nothing\n  If p Is Nothing Then Show \"Nothing\"\nEnd Sub"},
    {"a Function that gives an object", "Show Str(Made().Width)", "5;",
     "Function Made() As Picture\n  Made = New Picture(5, 1)\nEnd Function"},
    {"New Sprite and Attach",
     "Dim s As Sprite = New Sprite\ns.X = 5\nSurface1.Attach s\nShow Str(s.X) & Str(s.Image Is "
     "Nothing)",
     "5True;"},
    {"Player and HoldKey",
     "If Not Player() Then HoldKey Key.Left, True\nIf Surface1.KeyTest(Key.Left) Then Show "
     "\"held\"\n"
     "HoldKey Key.Left, False\nIf Not Surface1.KeyTest(Key.Left) Then Show \"free\"",
     "held;free;"},
    {"text measures",
     "If TextWidth(\"ab\", 12) = 2 * TextWidth(\"a\", 12) And TextAscent(12) < TextHeight(12) And "
     "TextHeight(24) > TextHeight(12) Then Show \"ok\"",
     "ok;"},
    {"a local hides a module variable", "Dim count As Integer = 5\nShow Str(count)\nShowCount",
     "5;1;", "Dim count As Integer = 1\nSub ShowCount()\n  Show Str(count)\nEnd Sub"},
};

// Taking ScriptTest as the base puts each case through SetUp and TearDown, so a case also fails
// when its script leaves objects alive or a ledger entry behind.
class RunCases : public ScriptTest, public testing::WithParamInterface<RunCase> {};

// Runs the whole case inside Start, as Main_Open. The surface's Run is not called, so no frame is
// played; the text is then fetched through the script's own Summary function.
TEST_P(RunCases, ShowsWhatItComputes) {
  const RunCase& c = GetParam();
  script = Load(Wrap(c.body, c.module));
  ASSERT_TRUE(script) << errors;
  ASSERT_TRUE(Start(*script));
  // Start succeeds even when Main_Open breaks off with an error, so the errors have to be looked
  // at separately. Without this, a faulty case would show up merely as output cut short, with no
  // reason given.
  EXPECT_THAT(runErrors, testing::IsEmpty());
  std::vector<std::string> summary = script->Summary();
  // Summary gives a list of lines, and the shown text is its first. The test for an empty list
  // avoids reading an element that is not there and compares it as empty text instead.
  EXPECT_EQ(summary.empty() ? "" : summary[0], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Language, RunCases, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           // googletest accepts letters, digits and underscores in a test name, so
                           // spaces and signs are dropped: "/ gives a Double" becomes
                           // "givesaDouble". The cast is needed because isalnum is undefined for
                           // negative char values.
                           std::string name;
                           for (const char* p = info.param.name; *p; p++)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           // The index keeps names unique, which googletest demands, even where
                           // two cases have the same letters and digits. "continuation", the
                           // second case, becomes "continuation1".
                           return name + std::to_string(info.index);
                         });

// Load-time errors: the first message of each, with its position. The case
// is put in a script whose line 1 is the case's first line.
struct LoadCase {
  // Holds no Window; the test adds one behind it. A case may use Surface1 all the same, since the
  // declaration need not come before its use.
  const char* script;
  const char* message;  // file:line:column: message
};

// Lines and columns count from 1. In the first case the + stands in column 24, so the missing
// value is reported at 25, just past the end of the line. A type mismatch points at the value, an
// unknown member at the member's name after the dot, and a wrong operand pair at the operator, as
// with And in column 24.
const LoadCase kLoadCases[] = {
    {"Sub Main_Open()\n  Dim x As Integer = 1 +\nEnd Sub",
     "test.bas:2:25: expected a value, found the end of the line"},
    {"Sub Main_Open()\n  If True Then\n  x = 1\nEnd Sub", "test.bas:2:3: this block has no End If"},
    {"Sub Main_Open()\n  Dim s As Sprit\nEnd Sub",
     "test.bas:2:12: unknown type 'Sprit'; did you mean Sprite?"},
    {"Sub Main_Open()\n  Dim count As Integer\n  cuont = 1\nEnd Sub",
     "test.bas:3:3: unknown name cuont; did you mean count?"},
    {"Sub Main_Open()\n  Surface1.FrameSped = 2\nEnd Sub",
     "test.bas:2:12: SpriteSurface has no member FrameSped; did you mean FrameSpeed?"},
    {"Sub Main_Open()\n  Dim n As Integer = True\nEnd Sub",
     "test.bas:2:22: type mismatch: the variable n is Integer, the value is Boolean"},
    {"Sub Main_Open()\n  If 1 Then Surface1.Stop\nEnd Sub",
     "test.bas:2:6: type mismatch: a condition is Boolean, the value is Integer"},
    {"Sub Main_Open()\n  Dim n As Integer = 1 And True\nEnd Sub",
     "test.bas:2:24: 'And' takes two Booleans or two Integers, not Integer and Boolean: Integers "
     "and "
     "Booleans never mix"},
    {"Sub Main_Open()\n  Dim n As Integer = 2.5\nEnd Sub",
     "test.bas:2:22: type mismatch: the variable n is Integer, the value is Double (use CInt, "
     "Floor or "
     "Round)"},
    {"Sub Main_Open()\n  Dim s As Sprite = New Picture(1, 1)\nEnd Sub",
     "test.bas:2:21: type mismatch: the variable s is Sprite, the value is Picture"},
    {"Sub Main_Open()\n  Dim s As Sprite = Surface1.NewSprite(3, 0, 0)\nEnd Sub",
     "test.bas:2:40: type mismatch: argument 1 of NewSprite is Picture, the value is Integer"},
    {"Sub Main_Open()\n  Surface1.Scroll 1\nEnd Sub",
     "test.bas:2:12: Scroll takes 2 arguments, not 1"},
    {"Sub Surface1_Collision(s1 As Sprite)\nEnd Sub",
     "test.bas:1:1: the handler Surface1_Collision does not match the event: it must be Sub "
     "Surface1_Collision(s1 as Sprite, s2 as Sprite)"},
    {"Sub Surface1_PaintTile(g As Graphics, x As Integer, y As Boolean)\nEnd Sub",
     "test.bas:1:1: the handler Surface1_PaintTile does not match the event: it must be Sub "
     "Surface1_PaintTile(g As Graphics, xpos As Integer, ypos as Integer)"},
    {"Sub Surface1_NextFrme()\nEnd Sub",
     "test.bas:1:1: Surface1 (SpriteSurface) has no event NextFrme; did you mean "
     "Surface1_NextFrame?"},
    {"Sub Main_Open()\n  Surface1.Stop 1\nEnd Sub", "test.bas:2:12: Stop takes 0 arguments, not 1"},
    {"Sub Main_Open()\n  Dim k As Integer = Key.Lfet\nEnd Sub",
     "test.bas:2:26: no key named Key.Lfet; did you mean Key.Left?"},
    {"Sub Main_Open()\n  Exit For\nEnd Sub", "test.bas:2:3: Exit For outside a For loop"},
    {"Sub Main_Open()\n  Dim x As Integer = \"a\" & 1\nEnd Sub",
     "test.bas:2:26: '&' joins Strings, not Integer (use Str)"},
    {"Sub Main_Open()\n  Dim n As Integer = 99999999999\nEnd Sub",
     "test.bas:2:22: the number 99999999999 is too large for an Integer"},
    {"Sub Main_Open()\n  Dim s As String = \"open\nEnd Sub",
     "test.bas:2:21: the string has no closing quote"},
    {"x = 1",
     "test.bas:1:1: expected Window, Dim, Const, Sub or Function here, found 'x' (statements go "
     "inside "
     "a Sub)"},
    {"Sub Main_Open()\n  Const c = 1\n  c = 2\nEnd Sub",
     "test.bas:3:3: c is a constant and cannot be assigned"},
    {"Sub Main_Open()\n  Dim p As Picture = New Picture(1, 1)\n  p.Widht = 3\nEnd Sub",
     "test.bas:3:5: Picture has no member Widht; did you mean Width?"},
    {"Sub Main_Open()\n  Surface1.Run = 1\nEnd Sub",
     "test.bas:2:12: Run is a method; call it, do not assign it"},
    {"Function F() As Integer\n  Return\nEnd Function",
     "test.bas:2:3: Return in a Function needs a value"},
    {"Sub Main_Open()\n  Dim a(3) As Integer\n  a(1, 2) = 0\nEnd Sub",
     "test.bas:3:3: a has 1 dimension, not 2"},
};

class LoadCases : public ScriptTest, public testing::WithParamInterface<LoadCase> {};

// Start is not called: the load alone must refuse the script.
TEST_P(LoadCases, ReportsBeforeAnythingRuns) {
  const LoadCase& c = GetParam();
  // The window goes after the case so that the case keeps its own line numbers. It cannot be left
  // out, because a script without a Window is a load error too and would add a message that the
  // case is not about.
  std::string source =
      std::string(c.script) + "\n" +
      "Window Main 64, 64\n  Control Surface1 As SpriteSurface 0, 0, 64, 64\nEnd Window\n";
  script = Load(source);
  EXPECT_FALSE(script);
  // The first line alone is compared, as the source line, the caret and perhaps further messages
  // follow it. If errors has no line end, find gives npos and substr takes the whole text, so an
  // empty errors simply fails the comparison. The full text is printed on failure.
  EXPECT_EQ(errors.substr(0, errors.find('\n')), c.message) << errors;
}

// With no name generator these cases are named by their index, so the place in the table is all
// that tells a failing case apart.
INSTANTIATE_TEST_SUITE_P(Language, LoadCases, testing::ValuesIn(kLoadCases));

// A tab counts as one column: the tab is 1, Dim starts at 2 and Integr at 11. The caret's line
// repeats the tab and adds nine spaces, which puts the caret under column 11 whatever width the
// tab is displayed at.
TEST_F(ScriptTest, ShowsTheLineAndACaretUnderTheMistake) {
  script = Load("Window Main 64, 64\nEnd Window\nSub Main_Open()\n\tDim x As Integr\nEnd Sub\n");
  EXPECT_FALSE(script);
  EXPECT_EQ(errors,
            "test.bas:4:11: unknown type 'Integr'; did you mean Integer?\n"
            "    \tDim x As Integr\n"
            "    \t         ^\n");
}

// Loads two scripts that differ in the Sub Other, whose unclosed parenthesis is a syntax error.
// With it, the three mistakes in Main_Open stay unreported; without it, all three must appear. The
// number of messages is taken from the carets, one for each, as the sources contain no ^
// themselves.
TEST_F(ScriptTest, ReportsEveryMistakeOfALoad) {
  script = Load(
      "Window Main 64, 64\n  Control Surface1 As SpriteSurface 0, 0, 64, 64\nEnd Window\n"
      "Sub Main_Open()\n  x = 1\n  Dim y As Integer = True\n  Surface1.Nope\nEnd Sub\n"
      "Sub Other()\n  Dim z As Integer = (1 +\nEnd Sub\n");
  EXPECT_FALSE(script);
  // The syntax error is reported alone: names are resolved only in a tree
  // without syntax errors.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '^'), 1) << errors;
  // The same Main_Open without Other. Load clears errors first, so the syntax message of the first
  // load cannot be found here.
  script = Load(
      "Window Main 64, 64\n  Control Surface1 As SpriteSurface 0, 0, 64, 64\nEnd Window\n"
      "Sub Main_Open()\n  x = 1\n  Dim y As Integer = True\n  Surface1.Nope\nEnd Sub\n");
  EXPECT_FALSE(script);
  EXPECT_THAT(errors, testing::HasSubstr("test.bas:5:3: unknown name x"));
  EXPECT_THAT(errors, testing::HasSubstr("test.bas:6:22: type mismatch"));
  EXPECT_THAT(errors, testing::HasSubstr("test.bas:7:12: SpriteSurface has no member Nope"));
}

TEST_F(ScriptTest, ASyntaxErrorInOneSubLeavesTheNextSubParsed) {
  script = Load("Sub A()\n  If True Then\nEnd Sub\nSub B()\n  Dim x As Integer = )\nEnd Sub\n");
  EXPECT_FALSE(script);
  EXPECT_THAT(errors, testing::HasSubstr("test.bas:2:3: this block has no End If"));
  EXPECT_THAT(errors, testing::HasSubstr("test.bas:5:22: expected a value, found ')'"));
}

// The lack of a window is found by the load, so there is no script to start.
TEST_F(ScriptTest, RequiresAWindow) {
  script = Load("Sub Main_Open()\nEnd Sub\n");
  EXPECT_FALSE(script);
  EXPECT_THAT(errors, testing::HasSubstr("the script declares no Window"));
}

// Run-time errors: the line, the message and the chain of calls; the Sub
// that failed ends, the game goes on.
struct FaultCase {
  // The last line must be the one that fails, because the test derives the expected line number
  // from the count of line ends. Lines before it may set up variables but must run without error.
  const char* body;
  const char* message;  // after "test.bas:<line>: run-time error: "
};

// The bounds are inclusive: Dim a(3) has the elements 0 to 3, so both 4 and -1 are refused. The
// arithmetic cases step just over the 32-bit limit or well past it: 2147483647 + 1, and 65536 *
// 65536, which is 4294967296. In the array case n - 1 is -2, a bound known only at run time.
const FaultCase kFaultCases[] = {
    {"Dim s As Sprite\ns.X = 1", "Nothing has no X: the object is Nothing"},
    {"Dim a(3) As Integer\na(4) = 1", "index 4 is out of range 0 to 3"},
    {"Dim a(3) As Integer\nShow Str(a(-1))", "index -1 is out of range 0 to 3"},
    {"Dim a(2) As Sprite\nDim s As Sprite = a(3)", "index 3 is out of range 0 to 2"},
    {"Dim a(1, 1) As Integer\nShow Str(a(0, 2))", "index (0, 2) is out of range (0 to 1, 0 to 1)"},
    {"Dim z As Integer\nShow Str(1 \\ z)", "division by zero"},
    {"Dim z As Integer\nShow Str(1 Mod z)", "division by zero (Mod 0)"},
    {"Dim z As Double\nShow Str(1 / z)", "division by zero"},
    {"Dim n As Integer = 2147483647\nn = n + 1", "overflow: the sum is beyond the Integer range"},
    {"Dim n As Integer = 65536\nn = n * n", "overflow: the product is beyond the Integer range"},
    {"Show Str(CInt(3e10))", "overflow: 3e+10 is beyond the Integer range"},
    {"Dim c As Integer = 300\nShow Str(RGB(c, 0, 0))", "RGB takes parts of 0 to 255, not 300"},
    {"Show Mid(\"abc\", 0)", "Mid's start must be 1 or more, not 0"},
    {"Dim n As Integer = -1\nDim a(n - 1) As Integer", "an array's upper bound must be 0 or more"},
    {"Dim p As Picture = New Picture(0, 5)",
     "New Picture(0, 5): a picture is 1 to 8192 pixels each way"},
};

class FaultCases : public ScriptTest, public testing::WithParamInterface<FaultCase> {};

// Puts one Show before the fault and one after it. The first must appear in the summary and the
// second must not, which shows that the Sub ended at the fault while what it had done before was
// kept.
TEST_P(FaultCases, NameTheLineAndTheGameGoesOn) {
  const FaultCase& c = GetParam();
  script = Load(Wrap(std::string("Show \"before\"\n") + c.body + "\nShow \"never\"", ""));
  ASSERT_TRUE(script) << errors;
  ASSERT_TRUE(Start(*script));
  int line =
      kWindowLines + 2 + static_cast<int>(std::count(c.body, c.body + std::strlen(c.body), '\n'));
  // Fatal, unlike the checks after it, because the next one reads runErrors[0].
  ASSERT_EQ(runErrors.size(), 1u);
  EXPECT_EQ(runErrors[0], "test.bas:" + std::to_string(line + 1) +
                              ": run-time error: " + c.message + " (in Main_Open)");
  // Calling Summary after the error also shows that the script can still be called into.
  EXPECT_EQ(script->Summary(), std::vector<std::string>{"before;"});
}

INSTANTIATE_TEST_SUITE_P(Language, FaultCases, testing::ValuesIn(kFaultCases));

TEST_F(ScriptTest, ARunTimeErrorNamesTheChainOfCalls) {
  script = Load(Wrap(
      "Outer",
      "Sub Outer()\n  Inner 0\nEnd Sub\nSub Inner(n As Integer)\n  Show Str(1 \\ n)\nEnd Sub"));
  ASSERT_TRUE(script) << errors;
  ASSERT_TRUE(Start(*script));
  ASSERT_EQ(runErrors.size(), 1u);
  EXPECT_EQ(
      runErrors[0],
      "test.bas:18: run-time error: division by zero (in Inner, called from Outer at line 15, "
      "called from Main_Open at line 12)");
}

TEST_F(ScriptTest, HandlersRunEachFrameAndAnErrorEndsOnlyThatCall) {
  script = Load(
      "Window Main 64, 64\n  Control Surface1 As SpriteSurface 0, 0, 64, 64\nEnd Window\n"
      "Dim frames As Integer\n"
      "Sub Surface1_NextFrame()\n  frames = frames + 1\n  If frames = 3 Then Surface1.Stop\n"
      "  Dim a(0) As Integer\n  a(frames) = 1\nEnd Sub\n"
      "Function Summary() As String\n  Return Str(frames)\nEnd Function\n");
  ASSERT_TRUE(script) << errors;
  ASSERT_TRUE(Start(*script));
  // Plays the frames and comes back once the handler has called Stop, so the summary and the
  // errors below are those of the finished run.
  host::Call(game.surface, "Run");
  EXPECT_EQ(script->Summary(), std::vector<std::string>{"3"});
  ASSERT_EQ(runErrors.size(), 3u);
  EXPECT_THAT(runErrors[0],
              testing::HasSubstr("test.bas:9: run-time error: index 1 is out of range 0 to 0 "
                                 "(in Surface1_NextFrame)"));
}

TEST_F(ScriptTest, TheBudgetStopsAnEndlessLoop) {
  script = Load(Wrap("Do\nLoop", ""));
  ASSERT_TRUE(script) << errors;
  // Must be set before Start, since the loop runs in Main_Open and Start would not come back from
  // it without a budget. The loop's body is empty, so the passes themselves have to use up the
  // budget.
  script->SetBudget(1000);
  ASSERT_TRUE(Start(*script));
  ASSERT_EQ(runErrors.size(), 1u);
  EXPECT_THAT(runErrors[0], testing::HasSubstr("the statement budget is spent"));
}

// Down has no way out, so the depth of calls is what ends it. The one error expected is for the
// whole chain: the calls being left must not add errors of their own.
TEST_F(ScriptTest, DeepRecursionIsAnErrorNotACrash) {
  script = Load(Wrap("Down 0", "Sub Down(n As Integer)\n  Down n + 1\nEnd Sub"));
  ASSERT_TRUE(script) << errors;
  ASSERT_TRUE(Start(*script));
  ASSERT_EQ(runErrors.size(), 1u);
  EXPECT_THAT(runErrors[0], testing::HasSubstr("out of stack space"));
}

// The parentheses balance, so their depth is the one thing wrong with the expression. The parser
// has to give up at a limit of its own before 5000 levels exhaust the process's stack.
TEST_F(ScriptTest, DeepNestingIsAMessageNotACrash) {
  std::string deep = "Sub Main_Open()\n  Dim x As Integer = " + std::string(5000, '(') + "1" +
                     std::string(5000, ')') + "\nEnd Sub\n";
  script = Load(deep);
  EXPECT_FALSE(script);
  // This check carries the test: the source has no Window either, so the load would fail even if
  // the nesting were accepted.
  EXPECT_THAT(errors, testing::HasSubstr("nested too deeply"));
}

// After Close the variable s still holds the sprite, and its X can be set and read back as 3 with
// no run-time error in the script. TearDown adds that the ledger got no entry from these calls and
// that the closed sprite was released.
TEST_F(ScriptTest, HostErrorsOfAScriptCallAreThoseOfTheHost) {
  // A sprite closed and its picture dropped: the host checks the call.
  script = Load(Wrap(
      "Dim s As Sprite = Surface1.NewSprite(Nothing, 0, 0)\ns.Close\ns.X = 3\nShow Str(s.X)", ""));
  ASSERT_TRUE(script) << errors;
  ASSERT_TRUE(Start(*script));
  EXPECT_THAT(runErrors, testing::IsEmpty());
  EXPECT_EQ(script->Summary(), std::vector<std::string>{"3;"});
}

// Measures once at the size a new Graphics starts with and once after TextSize is set to 30, and
// expects the host's own figures for both. The picture is a single pixel, so the measures cannot
// depend on the room there is to draw in.
TEST_F(ScriptTest, GraphicsMeasureTextAtTheirTextSize) {
  script = Load(
      Wrap("Dim g As Graphics = New Picture(1, 1).Graphics\nShow Str(g.StringWidth(\"Coins 12\")) "
           "& \" \" "
           "& Str(g.TextHeight) & \" \" & Str(g.TextAscent)\ng.TextSize = 30\nShow "
           "Str(g.StringWidth(\"ab\")) & \" \" & Str(g.TextHeight) & \" \" & Str(g.TextAscent)",
           ""));
  ASSERT_TRUE(script) << errors;
  ASSERT_TRUE(Start(*script));
  EXPECT_THAT(runErrors, testing::IsEmpty());
  // The expected numbers come from the host at run time rather than being written down, so the
  // test holds whatever the font measures. The first call leaves the size out, to match a Graphics
  // whose TextSize was not set.
  const host::TextMetrics small = host::MeasureText("Coins 12"),
                          large = host::MeasureText("ab", 30);
  // Makes sure the two sizes can be told apart. Were the heights equal, a Graphics that ignored
  // TextSize would still give the expected height.
  ASSERT_GT(large.height, small.height);
  EXPECT_EQ(script->Summary(),
            std::vector<std::string>{
                std::to_string(small.width) + " " + std::to_string(small.height) + " " +
                std::to_string(small.ascent) + ";" + std::to_string(large.width) + " " +
                std::to_string(large.height) + " " + std::to_string(large.ascent) + ";"});
}

}  // namespace

}  // namespace basic_test
