// Every platform call that can fail, failed in turn. One scenario touches
// every operation of a surface: the host makes the window and the pictures,
// the surface opens, takes a backdrop and sprites, is rebuilt at every depth,
// runs frames with scrolls, tile repaints and collisions, and is closed. Its
// calls of each kind are counted first, in each of its two phases (building
// and running, then closing); then each of those calls fails, once and from
// that call on. Each run must not crash, must write only the messages of
// that kind of call, must leave nothing behind, and the
// surface (or, after closing, a new one) must work again once the platform works again. The counts
// come from the run itself, so the sweep follows the module however many device contexts or bitmaps
// it makes.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/keys.h"
#include "module/engine/records.h"
#include "platform/stand_in.h"

namespace {

const StandInFault kKinds[] = {FaultCreateCompatibleDC, FaultCreateDIBSection, FaultCreateBitmap,
                               FaultGetKeyboardState, FaultGetDIBits};
const char* const kKindNames[] = {"CreateCompatibleDC", "CreateDIBSection", "CreateBitmap",
                                  "GetKeyboardState", "GetDIBits"};
constexpr int kKindCount = 5;

// The messages a failed call of each kind may cause: a device context of the
// module's own, or the tile picture that the host could not make (its
// pixels, or their context). A failed bitmap of the module's own is not
// reported, nor a context whose work has a way round it (the packed
// opacity of a mask, read pixel by pixel instead).
const std::vector<std::string> kMessagesOf[kKindCount] = {
    {"srcDC is nil", "destDC is nil", "selfDC is nil\n", "new sTilePic is nil\n"},
    {"new sTilePic is nil\n"},
    {},
    {},
    {},
};

enum Phase { kBuildAndRun, kClose };
const char* const kPhaseNames[] = {"build and run", "close"};

const uint32_t kSpriteColour = 0xE7A521;

uint32_t TileColour(int c, int r) {
  const uint32_t levels[] = {33, 66, 99, 132, 165, 198, 231};
  auto at = [&](int v) { return levels[((v % 7) + 7) % 7]; };
  return at(c) << 16 | at(r) << 8 | at(c + 2 * r);
}

int FloorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

struct Plan {
  Phase phase = kBuildAndRun;
  int kind = -1;  // none: the run only counts
  int n = 0;
  bool onward = false;
};

struct Outcome {
  long long calls[kKindCount] = {};  // during the phase
  std::string output;                // debugger output during the phase
  int collisions = 0;
  bool hostFailed = false;  // the host could not make one of its objects
  std::vector<std::string> hostReports;
  std::vector<std::string> problems;
};

// Splits debugger output into the given messages; false when it holds
// anything else.
bool SplitMessages(const std::string& output, const std::vector<std::string>& allowed, int* count) {
  *count = 0;
  size_t at = 0;
  while (at < output.size()) {
    bool matched = false;
    for (const std::string& m : allowed) {
      if (output.compare(at, m.size(), m) == 0) {
        at += m.size();
        ++*count;
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

class Scenario {
 public:
  explicit Scenario(const Plan& plan) : plan_(plan) {}

  Outcome Run() {
    StandInReset();
    StandInSetTickStep(5);
    host::Reset();
    if (!host::LoadModule(host::ModulePath())) {
      Problem("cannot load the module");
      return outcome_;
    }
    const int dcs = StandInLiveDCs(), objects = StandInLiveGdiObjects();
    const int baseline = host::LiveObjects();

    Begin(kBuildAndRun);
    BuildAndRun();
    End(kBuildAndRun);
    if (surface_) CheckStillWorks(surface_, true);

    Begin(kClose);
    if (surface_) host::CloseControl(surface_);
    End(kClose);
    if (window_) {
      HostObject fresh = host::AddControl(window_, "SpriteSurface", 0, 0, 160, 120);
      host::OpenWindow(window_);
      CheckStillWorks(fresh, false);
      host::CloseControl(fresh);
    }

    if (window_) host::CloseWindow(window_);
    for (HostObject p : pictures_) {
      if (p) host::Unlock(p);
    }
    if (window_) host::Unlock(window_);
    for (const std::string& e : host::LedgerErrors()) {
      // The host reports a window it cannot make: its failure, not the module's.
      if (e.rfind("NewWindow: cannot make", 0) == 0) {
        outcome_.hostReports.push_back(e);
      } else {
        Problem("ledger: " + e);
      }
    }
    int kept = 0;
    for (const std::string& o : host::LiveObjectReport()) {
      // The module keeps its tile picture for life.
      const bool tilePicture =
          o.find(" picture 64x64 ") != std::string::npos && o.find("(1 refs)") != std::string::npos;
      if (!tilePicture || ++kept > 1) Problem("left alive: " + o);
    }
    if (host::LiveObjects() != baseline + kept) Problem("live objects do not balance");
    StandInReset();
    host::Reset();
    if (StandInLiveDCs() != dcs) Problem("device contexts left: " + Count(StandInLiveDCs() - dcs));
    if (StandInLiveGdiObjects() != objects) {
      Problem("GDI objects left: " + Count(StandInLiveGdiObjects() - objects));
    }
    return outcome_;
  }

 private:
  static std::string Count(int n) { return std::to_string(n); }

  void Problem(const std::string& text) { outcome_.problems.push_back(text); }

  void Begin(Phase phase) {
    if (phase != plan_.phase) return;
    StandInClearDebugOutput();
    for (int k = 0; k < kKindCount; k++) start_[k] = StandInCallCount(kKinds[k]);
    if (plan_.kind < 0) return;
    if (plan_.onward) {
      StandInFailFrom(kKinds[plan_.kind], plan_.n);
    } else {
      StandInFailNth(kKinds[plan_.kind], plan_.n);
    }
  }

  void End(Phase phase) {
    if (phase != plan_.phase) return;
    for (int k = 0; k < kKindCount; k++) {
      outcome_.calls[k] = StandInCallCount(kKinds[k]) - start_[k];
      StandInFailNth(kKinds[k], 0);
    }
    outcome_.output = StandInDebugOutput();
    StandInClearDebugOutput();
  }

  HostObject NewPicture(int w, int h, uint32_t rgb) {
    HostObject p = host::NewPicture(w, h);
    if (!p) {
      outcome_.hostFailed = true;  // the host's failure, not the module's
      return nullptr;
    }
    host::FillPicture(p, 0, 0, w, h, rgb);
    // White holes: transparent pixels in the sprites.
    for (int y = 1; y < h; y += 4) host::FillPicture(p, y % 5, y, 2, 1, 0xFFFFFF);
    pictures_.push_back(p);
    return p;
  }

  void BuildAndRun() {
    window_ = host::NewWindow(320, 240);
    if (!window_) {
      outcome_.hostFailed = true;
      return;
    }
    HostObject backdrop = NewPicture(64, 32, 0x84A584);
    HostObject red = NewPicture(16, 16, 0xE70021);
    HostObject blue = NewPicture(20, 12, 0x2142C6);
    HostObject green = NewPicture(8, 8, 0x21C642);
    fresh_ = host::NewPicture(12, 12);  // for the checks afterwards: plain, no holes
    if (fresh_) {
      host::FillPicture(fresh_, 0, 0, 12, 12, kSpriteColour);
      pictures_.push_back(fresh_);
    } else {
      outcome_.hostFailed = true;
    }

    surface_ = host::AddControl(window_, "SpriteSurface", 0, 0, 160, 120);
    HostObject s = surface_;
    host::OnPaintTile(s, [this](HostObject g, int c, int r) {
      paints_++;
      host::FillOnGraphics(g, 0, 0, 64, 64, TileColour(c, r));
    });
    host::OnCollision(s, [this](HostObject, HostObject) { outcome_.collisions++; });
    host::OpenWindow(window_);
    host::Set(s, "Backdrop", backdrop);

    HostObject a = host::Call(s, "NewSprite", {red, 10, 10}).o;
    HostObject b = host::Call(s, "NewSprite", {blue, 18, 14}).o;     // over a: they collide
    HostObject c = host::Call(s, "NewSprite", {green, 100, 120}).o;  // in view to the end
    host::Set(a, "Group", 1);
    host::Set(b, "Group", 2);
    host::Set(c, "Group", -1);
    // A sprite of a new picture at each depth: its bitmap and mask are made
    // at that depth.
    const uint32_t colours[] = {0xC6C621, 0xA521A5, 0x63A5E7, 0xE76321};
    int i = 0;
    for (int depth : {8, 16, 24, 32}) {
      host::Set(s, "Depth", depth);
      HostObject sprite =
          host::Call(s, "NewSprite", {NewPicture(8, 8, colours[i]), 40 + 10 * i, 120}).o;
      host::Set(sprite, "Group", 3);
      host::Unlock(sprite);
      host::Call(s, "Update");
      i++;
    }

    int frame = 0;
    host::OnNextFrame(s, [&, s] {
      frame++;
      host::Set(a, "X", 10 + 5 * frame);
      if (frame == 1) host::Call(s, "Scroll", {70, 0});
      if (frame == 2) host::Call(s, "PaintTile", {1, 1});
      if (frame == 3) host::Set(b, "Image", green);
      if (frame == 5) host::Call(s, "Stop");
      host::KeyTest(s, Key::A);
    });
    for (int update = 0; update < 3; update++) host::Call(s, "Update");
    host::Call(s, "Scroll", {-70, 65});
    host::KeyTest(s, Key::Q);
    host::RedrawControl(s);
    host::Call(s, "Run");  // frames 4 and 5
    host::OnNextFrame(s, nullptr);
    for (HostObject sprite : {a, b, c}) {
      if (sprite) host::Unlock(sprite);  // the surface holds them
    }
  }

  // Once the platform works again, a rebuild shows the tiles and a new
  // sprite in the right colours.
  void CheckStillWorks(HostObject control, bool painted) {
    if (!fresh_) return;
    paints_ = 0;
    if (painted) host::Set(control, "Depth", 16);  // a rebuild, from 32
    host::Set(control, "Depth", 32);
    const SpriteSurfaceData& d = *static_cast<SpriteSurfaceData*>(host::InstanceData(control));
    HostObject sprite =
        host::Call(control, "NewSprite", {fresh_, 120 + d.ScrollX, 90 + d.ScrollY}).o;
    host::Call(control, "Update");
    const uint32_t tile =
        painted ? TileColour(FloorDiv(150 + d.ScrollX, 64), FloorDiv(5 + d.ScrollY, 64)) : 0;
    const char* which = painted ? "the surface" : "a new surface";
    if (painted && paints_ == 0) Problem("the rebuild painted no tile");
    if (host::FramebufferPixel(window_, 125, 95) != kSpriteColour) {
      Problem(std::string(which) + " shows no new sprite once the platform works");
    }
    if (host::FramebufferPixel(window_, 150, 5) != tile) {
      Problem(std::string(which) + " shows wrong tiles once the platform works");
    }
    if (sprite) {
      host::Call(sprite, "Close");
      host::Unlock(sprite);
    }
    const std::string output = StandInDebugOutput();
    if (!output.empty()) Problem("messages after the platform works: " + output);
  }

  Plan plan_;
  Outcome outcome_;
  long long start_[kKindCount] = {};
  HostObject window_ = nullptr;
  HostObject surface_ = nullptr;
  HostObject fresh_ = nullptr;
  std::vector<HostObject> pictures_;
  int paints_ = 0;
};

std::string Show(const std::string& text) {
  std::string shown;
  for (char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
  return shown;
}

TEST(FaultSweep, EveryCallOfTheScenarioFailsInTurn) {
  const Outcome counted[2] = {Scenario(Plan{kBuildAndRun}).Run(), Scenario(Plan{kClose}).Run()};
  for (int p = 0; p < 2; p++) {
    EXPECT_EQ(counted[p].problems, std::vector<std::string>()) << kPhaseNames[p];
    EXPECT_EQ(counted[p].output, "") << kPhaseNames[p];
    EXPECT_FALSE(counted[p].hostFailed);
  }
  EXPECT_GT(counted[kBuildAndRun].collisions, 0);
  // Building makes bitmaps and their masks, and frames poll the keyboard;
  // what else is called, and how often, is the module's to choose.
  for (StandInFault kind : {FaultCreateDIBSection, FaultCreateBitmap, FaultGetKeyboardState}) {
    EXPECT_GT(counted[kBuildAndRun].calls[kind], 0) << kKindNames[kind];
  }

  int runs = 0, hostFailures = 0;
  for (int p = 0; p < 2; p++) {
    for (int k = 0; k < kKindCount; k++) {
      const long long calls = counted[p].calls[k];
      RecordProperty(std::string(p == kBuildAndRun ? "build_" : "close_") + kKindNames[k],
                     std::to_string(calls));
      for (int n = 1; n <= calls; n++) {
        for (bool onward : {false, true}) {
          SCOPED_TRACE(testing::Message() << kPhaseNames[p] << ": " << kKindNames[k] << " call "
                                          << n << " of " << calls << (onward ? " and on" : ""));
          const Outcome o = Scenario(Plan{static_cast<Phase>(p), k, n, onward}).Run();
          runs++;
          hostFailures += o.hostFailed;
          if (!o.hostReports.empty()) {
            EXPECT_TRUE(o.hostFailed);
          }
          EXPECT_EQ(o.problems, std::vector<std::string>());
          // Only the messages that a failed call of this kind may cause.
          int messages = 0;
          EXPECT_TRUE(SplitMessages(o.output, kMessagesOf[k], &messages)) << Show(o.output);
          if (kMessagesOf[k].empty()) {
            EXPECT_EQ(o.output, "");
          }
          if (HasFailure()) return;  // one case is enough to look at
        }
      }
    }
  }
  RecordProperty("runs", std::to_string(runs));
  RecordProperty("host_failures", std::to_string(hostFailures));
}

}  // namespace
#endif
