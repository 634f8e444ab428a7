// A host that lacks one of the functions the module calls: the module either
// registers nothing, or plays every operation without that function, with
// no crash, no breach of the host's contract and nothing left alive.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"

#ifndef _WIN32
#include "platform/stand_in.h"
#endif

namespace {

// Every operation of both classes once, handlers included, ending with a
// handler that closes the window in the middle of a frame.
void PlayEverything(HostObject window) {
  HostObject surface = host::AddControl(window, "SpriteSurface", 0, 0, 256, 192);
  ASSERT_NE(surface, nullptr);
  HostObject red = host::NewPicture(16, 16);
  host::FillPicture(red, 0, 0, 16, 16, 0xFF0000);
  HostObject backdrop = host::NewPicture(64, 64);
  host::FillPicture(backdrop, 0, 0, 64, 64, 0x3366CC);
  int collisions = 0;
  host::OnPaintTile(surface, [](HostObject g, int column, int row) {
    host::FillOnGraphics(g, 0, 0, 8, 8, column == row ? 0x00FF00 : 0x000000);
  });
  host::OnCollision(surface, [&](HostObject, HostObject s2) {
    if (++collisions == 2) host::Call(s2, "Close");
  });
  // A sprite from NewSprite, or one made by the script where the host
  // cannot make one for the module.
  auto newSprite = [&](int x, int y) {
    HostObject sprite = host::Call(surface, "NewSprite", {red, x, y}).o;
    if (sprite) return sprite;
    sprite = host::NewInstance("Sprite");
    host::Set(sprite, "X", x);
    host::Set(sprite, "Y", y);
    host::Set(sprite, "Image", red);
    host::Call(surface, "Attach", {sprite});
    return sprite;
  };
  host::Set(surface, "Backdrop", backdrop);
  host::Set(surface, "Depth", 16);
  HostObject early = newSprite(4, 4);
  host::Set(early, "Group", 1);
  host::OpenWindow(window);

  HostObject own = host::NewInstance("Sprite");
  host::Set(own, "Image", red);
  host::Set(own, "Group", -1);
  host::Call(surface, "Attach", {own});
  host::Unlock(own);  // the surface keeps it
  HostObject mover = newSprite(10, 10);
  host::Set(mover, "Group", 2);
  host::Call(surface, "Update");
  host::Call(surface, "Scroll", {70, -130});
  host::Call(surface, "PaintTile", {1, 1});
  host::Set(mover, "ScreenX", 20);
  host::Set(mover, "Priority", -3);
  host::Call(surface, "KeyTest", {0});

  int frames = 0;
  host::Set(surface, "ClickToStop", host::Value::Bool(false));
  host::OnNextFrame(surface, [&] {
    host::Set(mover, "X", host::Get(mover, "X").i + 3);
    host::Call(surface, "Scroll", {5, 0});
    host::Call(surface, "KeyTest", {123});
    if (++frames == 3) host::Call(surface, "Stop");
  });
  // Without events only a message ends the run, ten passes on.
  int passes = 0;
  std::function<void()> stopLate = [&] {
    if (frames >= 3) return;
    if (++passes == 10) {
      host::Call(surface, "Stop");
    } else {
      host::PostAction(window, stopLate);
    }
  };
  host::PostAction(window, stopLate);
  host::Call(surface, "Run");
  host::Set(surface, "Depth", 32);
  host::Set(surface, "SurfaceWidth", 200);
  host::RedrawControl(surface);
  host::Call(mover, "Close");
  host::Unlock(mover);
  host::Unlock(early);

  host::OnNextFrame(surface, [&] { host::CloseWindow(window); });
  host::PostClose(window);
  host::Call(surface, "Run");
  host::Unlock(red);
  host::Unlock(backdrop);
}

TEST(MissingHostFunction, RefusedOrPlayedSafely) {
  const struct {
    const char* name;
    bool refused;  // the module registers neither class
  } cases[] = {
      // The module's references keep objects alive while it uses them, and
      // what it locks it must give back.
      {"QORALockObject", true},
      {"QORAUnlockObject", true},
      {"lockPictureDescription", true},
      {"unlockPictureDescription", true},
      // Registration skips only its own class (tested with registration).
      {"RegisterPluginVersion", false},
      {"QORAGetKXVersion", false},
      // What the module draws, asks and paints without them: less.
      {"QORAinRuntime", false},
      {"drawPicturePrimitive", false},
      {"GetEventInstance", false},
      {"GetControlBounds", false},
      {"QORAGetControlGraphics", false},
      {"QORAGraphicsDC", false},
      {"PluginNewInstance", false},
      {"ctlPosSetter", false},
      {"pluginPictureGraphicsGetter", false},
      {"newPicture", false},
      {"QORALoadObjectMethod", false},
      {"QORASetPropValueInt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifndef _WIN32
    StandInReset();
#endif
    host::Profile profile;
    profile.missing = {c.name};
    host::Reset(profile);
    ASSERT_TRUE(host::LoadModule(host::ModulePath()));
    const int baseline = host::LiveObjects();
    std::vector<std::string> classes;
    for (const host::ClassInfo& info : host::Classes()) classes.push_back(info.name);
    if (c.refused) {
      EXPECT_EQ(classes, std::vector<std::string>());
      EXPECT_EQ(host::RegisteredInterfaceVersion(), -1);
      EXPECT_EQ(host::LedgerErrors(), std::vector<std::string>());
      continue;
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"Sprite", "SpriteSurface"}));
    HostObject window = host::NewWindow(320, 240);
    ASSERT_NE(window, nullptr);
    PlayEverything(window);
    host::Unlock(window);
    EXPECT_EQ(host::LedgerErrors(), std::vector<std::string>());
    // The module keeps its tile picture for life.
    EXPECT_LE(host::LiveObjects(), baseline + 1)
        << testing::PrintToString(host::LiveObjectReport());
  }
}

}  // namespace
