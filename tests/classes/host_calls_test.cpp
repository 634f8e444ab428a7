// The reference calls the classes make on pictures, in their order, seen
// through a resolver that records them on the way to the host. The classes
// are the module's copy inside this binary, driven by script calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "module/plugin/registration.h"

namespace {

// Logs three host calls with the object each was made on, then passes them to the host's own
// functions, so that tests can check which calls the module makes and in what order. SetUp starts
// the module with RecordingMain, which registers the classes with RecordingResolve in place of the
// host's resolver; from then on the recorders append to the shared gCalls. Tests filter that log
// by object with CallsOn, and clear it first where earlier steps would add calls on the same
// object. TearDown checks the host's error ledger and that no object is left alive.
struct HostCall {
  std::string name;
  HostObject object;
  bool operator==(const HostCall& o) const { return name == o.name && object == o.object; }
};
std::ostream& operator<<(std::ostream& os, const HostCall& c) {
  return os << c.name << "(" << c.object << ")";
}
// Global because the recorders are handed out as plain function addresses and have no other place
// to keep state.
std::vector<HostCall> gCalls;

// Looks the name up with host::Resolve, not RecordingResolve, which would give the recorder back
// and make it call itself without end.
template <typename Fn>
Fn HostFunction(const char* name) {
  return reinterpret_cast<Fn>(host::Resolve(name));
}

// Logged before the call goes on, so the log has the order in which the calls were made.
void RecordLock(HostObject object) {
  gCalls.push_back({"QORALockObject", object});
  HostFunction<QORALockObjectFn>("QORALockObject")(object);
}

void RecordUnlock(HostObject object) {
  gCalls.push_back({"QORAUnlockObject", object});
  HostFunction<QORAUnlockObjectFn>("QORAUnlockObject")(object);
}

void RecordLockDescription(HostObject picture, PictureDescription* description) {
  gCalls.push_back({"lockPictureDescription", picture});
  HostFunction<lockPictureDescriptionFn>("lockPictureDescription")(picture, description);
}

void* RecordingResolve(const char* name) {
  if (!std::strcmp(name, "QORALockObject")) return reinterpret_cast<void*>(&RecordLock);
  if (!std::strcmp(name, "QORAUnlockObject")) return reinterpret_cast<void*>(&RecordUnlock);
  if (!std::strcmp(name, "lockPictureDescription")) {
    return reinterpret_cast<void*>(&RecordLockDescription);
  }
  // Other functions go to the module unwrapped and leave no trace in gCalls.
  return host::Resolve(name);
}

void RecordingMain(HostFunctionResolver) { RegisterClasses(&RecordingResolve); }

class HostCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    host::StartModule(&RecordingMain);
    window = host::NewWindow(128, 128);
    ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
    control = host::AddControl(window, "SpriteSurface", 0, 0, 128, 128);
    ASSERT_NE(control, nullptr) << testing::PrintToString(host::LedgerErrors());
    picture = host::NewPicture(8, 8);
    host::OpenWindow(window);
    // Drops what creating the control and opening the window recorded.
    gCalls.clear();
  }

  void TearDown() override {
    host::CloseWindow(window);
    host::Unlock(picture);
    host::Unlock(window);
    EXPECT_EQ(host::LedgerErrors(), std::vector<std::string>());
    EXPECT_EQ(host::LiveObjects(), 0);
  }

  // The recorded calls on one object.
  static std::vector<HostCall> CallsOn(HostObject object) {
    std::vector<HostCall> calls;
    for (const HostCall& c : gCalls) {
      if (c.object == object) calls.push_back(c);
    }
    return calls;
  }

  HostObject window = nullptr;
  HostObject control = nullptr;
  HostObject picture = nullptr;
};

TEST_F(HostCalls, CacheReferencesThePictureBeforeReadingIt) {
  HostObject sprite = host::NewInstance("Sprite");
  host::Set(sprite, "Image", picture);
  // Setting Image may lock the picture too; only the calls Attach makes are to be compared.
  gCalls.clear();
  host::Call(control, "Attach", {sprite});
  EXPECT_EQ(CallsOn(picture), (std::vector<HostCall>{{"QORALockObject", picture},
                                                     {"lockPictureDescription", picture}}));
  host::Unlock(sprite);
}

TEST_F(HostCalls, NoPictureNoUnlock) {
  HostObject bare = host::Call(control, "NewSprite", {nullptr, 0, 0}).o;
  host::Set(bare, "Image", picture);
  host::Set(bare, "Image", nullptr);
  host::Call(bare, "Close");
  host::Call(bare, "Close");
  HostObject loose = host::NewInstance("Sprite");
  host::Set(loose, "Image", picture);
  host::Call(loose, "Close");
  host::Unlock(loose);  // freed, without a picture
  host::Unlock(bare);
  // The whole list is compared, so one unlock of null would fail it, although the steps above
  // close a sprite that has no picture and release two such sprites.
  EXPECT_EQ(CallsOn(nullptr),
            (std::vector<HostCall>{{"QORALockObject", nullptr}, {"QORALockObject", nullptr}}));
  // Each reference the sprites took on the picture was given back.
  EXPECT_EQ(host::RefCount(picture), 1);
}

}  // namespace
