// A script's session with the loaded module: a window holding one surface,
// pictures the script made, and the host's contract checks after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "module/engine/records.h"

#ifndef _WIN32
#include "platform/stand_in.h"
#endif

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { StartHost(host::Profile()); }

  void StartHost(const host::Profile& profile) {
#ifndef _WIN32
    StandInReset();
#endif
    host::Reset(profile);
    ASSERT_TRUE(host::LoadModule(host::ModulePath()));
    baseline = host::LiveObjects();
    window = host::NewWindow(320, 240);
    // Under Wine a window can be lost to the start of the desktop process:
    // a clear failure here, and the test body does not run.
    ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
    surface = AddSurface(0, 0, 256, 192);
    ASSERT_NE(surface, nullptr) << testing::PrintToString(host::LedgerErrors());
  }

  void TearDown() override {
    host::CloseWindow(window);
    for (HostObject object : held) host::Unlock(object);
    host::Unlock(window);
    EXPECT_EQ(host::LedgerErrors(), std::vector<std::string>());
    EXPECT_EQ(host::LiveObjects(), baseline + moduleObjects)
        << testing::PrintToString(host::LiveObjectReport());
  }

  HostObject AddSurface(int left, int top, int width, int height) {
    return host::AddControl(window, "SpriteSurface", left, top, width, height);
  }

  // The script's own references, dropped after the test.
  HostObject Keep(HostObject object) {
    held.push_back(object);
    return object;
  }

  HostObject Picture(int width, int height, uint32_t rgb) {
    HostObject picture = Keep(host::NewPicture(width, height));
    host::FillPicture(picture, 0, 0, width, height, rgb);
    return picture;
  }

  HostObject NewSprite(HostObject on, HostObject picture, int x, int y) {
    return Keep(host::Call(on, "NewSprite", {picture, x, y}).o);
  }

  static SpriteData& SpriteOf(HostObject sprite) {
    return *static_cast<SpriteData*>(host::InstanceData(sprite));
  }
  static SpriteSurfaceData& SurfaceOf(HostObject control) {
    return *static_cast<SpriteSurfaceData*>(host::InstanceData(control));
  }
  int32_t GetInt(HostObject object, const char* property) { return host::Get(object, property).i; }

  // Paints the window behind the module's back, to see what a frame copies
  // to the screen. The surface sits at the window's origin.
  void PaintScreen(int x, int y, int width, int height, uint32_t rgb) {
    auto graphicsOf =
        reinterpret_cast<QORAGetControlGraphicsFn>(host::Resolve("QORAGetControlGraphics"));
    HostObject g = graphicsOf(surface);
    host::FillOnGraphics(g, x, y, width, height, rgb);
    host::Unlock(g);
  }

  int baseline = 0;
  // Objects the module keeps for its whole life: the tile picture, once a
  // PaintTile handler has painted.
  int moduleObjects = 0;
  HostObject window = nullptr;
  HostObject surface = nullptr;
  std::vector<HostObject> held;
};

const uint32_t kRed = 0xFF0000;
const uint32_t kBlue = 0x0000FF;
