// docs/basic.md stays true: every script it shows loads and runs, prints
// what the text block after it shows, or gives exactly the messages it
// shows. A script without a Window gets one after its last line, so that
// its line numbers stay those of the page.
#include "tests/basic/harness.h"

namespace basic_test {

namespace {

struct Shown {
  std::string script, expected;
};

std::vector<Shown> ShownScripts(const std::string& page) {
  std::vector<Shown> shown;
  const std::string open = "```basic\n", text = "```text\n", close = "```\n";
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    at += open.size();
    size_t end = page.find(close, at);
    if (end == std::string::npos) break;
    Shown s;
    s.script = page.substr(at, end - at);
    at = end + close.size();
    size_t next = page.find_first_not_of('\n', at);
    if (next != std::string::npos && page.compare(next, text.size(), text) == 0) {
      size_t from = next + text.size(), to = page.find(close, from);
      s.expected = page.substr(from, to - from);
      at = to + close.size();
    }
    shown.push_back(s);
  }
  return shown;
}

bool DeclaresWindow(const std::string& script) {
  return script.rfind("Window ", 0) == 0 || script.find("\nWindow ") != std::string::npos;
}

class DocsTest : public ScriptTest {};

TEST_F(DocsTest, EveryScriptOfThePageDoesWhatThePageSays) {
  std::vector<Shown> shown = ShownScripts(ReadSource("docs/basic.md"));
  ASSERT_GE(shown.size(), 15u);
  for (size_t k = 0; k < shown.size(); k++) {
    const Shown& s = shown[k];
    SCOPED_TRACE("script " + std::to_string(k + 1) + " of docs/basic.md:\n" + s.script);
    std::string source = s.script;
    if (!DeclaresWindow(source))
      source +=
          "Window Main 64, 64\n  Control Surface1 As SpriteSurface 0, 0, 64, 64\nEnd Window\n";
    runErrors.clear();
    script = Load(source, "example.bas");
    bool loadErrors = s.expected.rfind("example.bas:", 0) == 0 &&
                      s.expected.find("run-time error") == std::string::npos;
    if (loadErrors) {
      EXPECT_FALSE(script);
      EXPECT_EQ(errors, s.expected);
      continue;
    }
    ASSERT_TRUE(script) << errors;
    std::string printed;
    script->OnPrint([&printed](const std::string& line) { printed += line + "\n"; });
    ASSERT_TRUE(Start(*script));
    if (DeclaresWindow(s.script)) {
      // A whole game: it plays frames without an error.
      host::Set(game.surface, "FrameSpeed", 0);
      for (int frame = 0; frame < 60; frame++) host::Call(game.surface, "Update");
    }
    std::string reported;
    for (const std::string& e : runErrors) reported += e + "\n";
    if (s.expected.find("run-time error") != std::string::npos) {
      EXPECT_EQ(reported, s.expected);
    } else {
      EXPECT_EQ(reported, "");
      EXPECT_EQ(printed, s.expected);
    }
    End();
  }
}

}  // namespace

}  // namespace basic_test
