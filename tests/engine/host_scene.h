// A fixture for engine tests that need host objects: a fresh host with the
// module's classes registered, surface records built as initialise leaves
// them, and sprite instances and pictures released again at the end, after
// which nothing may be left locked and the ledger must be clean.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "host/host.h"
#include "module/engine/records.h"
#include "module/engine/sprite_list.h"
#include "module/plugin/registration.h"

struct HostScene : ::testing::Test {
  std::deque<SpriteSurfaceData> surfaces;
  std::vector<HostObject> objects;  // one reference each, held by the test

  void SetUp() override {
    host::Reset();
    host::StartModule(&RegisterClasses);
  }

  void TearDown() override {
    for (SpriteSurfaceData& s : surfaces) {
      while (s.Sprites.Count) DetachSprite(s, *SpriteAt(s, s.Sprites.Count - 1));
      EXPECT_EQ(s.PictureCache.Count, 0u) << "cache entries left";
      FreeStorage(s.Sprites);
      FreeStorage(s.PictureCache);
    }
    for (HostObject o : objects) host::Unlock(o);
    EXPECT_EQ(host::LedgerErrors(), std::vector<std::string>());
    EXPECT_EQ(host::LiveObjectReport(), std::vector<std::string>());
  }

  SpriteSurfaceData& NewSurface(int depth = 24) {
    surfaces.emplace_back();
    SpriteSurfaceData& s = surfaces.back();
    s = {};
    s.Sprites.Increment = 64;
    s.PictureCache.Increment = 16;
    s.Depth = depth;
    s.TileOriginX = s.TileOriginY = 64;
    return s;
  }

  // A sprite instance holding its picture's reference, as SetImage leaves
  // it before the sprite is on a surface.
  SpriteData& NewSprite(int priority = 0, HostObject image = nullptr) {
    HostObject instance = host::NewInstance("Sprite");
    objects.push_back(instance);
    SpriteData& s = *SpriteDataOf(instance);
    s.Priority = priority;
    if (image) host::Lock(image);
    s.Image = image;
    return s;
  }

  HostObject NewPicture(int w, int h, uint32_t rgb) {
    HostObject p = host::NewPicture(w, h);
    host::FillPicture(p, 0, 0, w, h, rgb);
    objects.push_back(p);
    return p;
  }
};
