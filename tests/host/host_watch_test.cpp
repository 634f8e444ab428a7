// What a runner watches: script errors named by call, class and member as
// they happen; the frame steps around the NextFrame handler; and the copies
// made into a window's framebuffer, and no others.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "host/host.h"
#include "host/watch.h"
#include "platform/win32_api.h"
#include "tests/host/fake_plugin.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Drives the host through a fake module and checks what it reports to the functions given to
// host::Watch. SetUp starts the module, makes a window with one gadget, a probe and a picture,
// then registers two watchers that append to errors and copies. The tests make wrong script calls,
// run frame handlers or copy pixels, and compare those vectors with the ledger and the
// framebuffer. A later host::Watch replaces the whole set of watchers, which some tests use to
// swap or silence them.
class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The switches are global, so one turned on by an earlier test would still be on here without
    // this.
    gFake = FakeSwitches();
    host::Reset();
    host::StartModule(&FakeMain);
    window = host::NewWindow(64, 48);
    ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
    gadget = host::AddControl(window, "Gadget", 10, 5, 20, 15);
    ASSERT_NE(gadget, nullptr);
    probe = host::NewInstance("Probe");
    picture = host::NewPicture(4, 4);
    host::Watchers watchers;
    // Both watchers write through this, so they must be gone before the fixture is; the Reset in
    // TearDown sees to that.
    watchers.scriptError = [this](const host::ScriptError& e) { errors.push_back(e); };
    watchers.screenCopy = [this](const host::ScreenCopy& c) { copies.push_back(c); };
    host::Watch(watchers);
  }

  void TearDown() override { host::Reset(); }

  // The contexts of the gadget's graphics and of the picture's; the test
  // unlocks both graphics objects.
  void TakeContexts() {
    graphics = HostFn<QORAGetControlGraphicsFn>("QORAGetControlGraphics")(gadget);
    windowDC = HostFn<QORAGraphicsDCFn>("QORAGraphicsDC")(graphics);
    pictureGraphics = HostFn<pluginPictureGraphicsGetterFn>("pluginPictureGraphicsGetter")(picture);
    pictureDC = HostFn<QORAGraphicsDCFn>("QORAGraphicsDC")(pictureGraphics);
    // A fatal failure here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_NE(windowDC, nullptr);
    ASSERT_NE(pictureDC, nullptr);
  }

  HostObject window = nullptr, gadget = nullptr, probe = nullptr, picture = nullptr;
  HostObject graphics = nullptr, pictureGraphics = nullptr;
  HDC windowDC = nullptr, pictureDC = nullptr;
  std::vector<host::ScriptError> errors;
  std::vector<host::ScreenCopy> copies;
};

TEST_F(Watch, ScriptErrorsNameTheCallTheClassAndTheMember) {
  // Giving up the only reference at once leaves a pointer to a freed object. The host still
  // recognises it, and the cases below expect its class to be named.
  HostObject freedProbe = host::NewInstance("Probe");
  host::Unlock(freedProbe);
  HostObject freedPicture = host::NewPicture(2, 2);
  host::Unlock(freedPicture);
  // One wrong script call with the report it must cause. member is empty where the operation
  // concerns a whole object or class, and says is only a part of the text.
  struct Case {
    std::function<void()> script;
    const char *operation, *className, *member, *says;
  } cases[] = {
      {[&] { host::Get(probe, "Nmber"); }, "Get", "Probe", "Nmber", "has no property"},
      {[&] { host::Set(probe, "Number", picture); }, "Set", "Probe", "Number", "is of type"},
      {[&] { host::Set(probe, "Picture", freedPicture); }, "Set", "Probe", "Picture",
       "used after it was freed"},
      {[&] { host::Call(probe, "Summ"); }, "Call", "Probe", "Summ", "has no method"},
      {[&] {
         // Two arguments for a method of four. The FindMethod case below passes one and must get
         // the same words, so calls by name and by looked-up method are checked alike.
         host::Call(probe, "Sum", {1, 2});
       },
       "Call", "Probe", "Sum", "takes 4 arguments"},
      {[&] { host::Call(probe, "IsBig", {picture}); }, "Call", "Probe", "IsBig", "wrong type"},
      {[&] { host::Get(freedProbe, "Number"); }, "Get", "Probe", "Number",
       "used after it was freed"},
      {[&] { host::Unlock(freedProbe); }, "Unlock", "Probe", "", "used after it was freed"},
      {[&] { host::Lock(freedPicture); }, "Lock", "picture", "", "used after it was freed"},
      {[&] { host::Get(probe, host::FindProperty("Probe", "Nmbr")); }, "Get", "Probe", "Nmbr",
       "has no property"},
      {[&] { host::Call(probe, host::FindMethod("Probe", "Sum"), {1}); }, "Call", "Probe", "Sum",
       "takes 4 arguments"},
      {[&] { host::NewInstance("Prob"); }, "NewInstance", "Prob", "", "no class named Prob"},
      {[&] { host::AddControl(window, "Gizmo", 0, 0, 1, 1); }, "AddControl", "Gizmo", "",
       "no control named Gizmo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.member);
    // Cleared for each case so that the size check proves one report per wrong call. The ledger
    // keeps growing, which is why only its last entry is compared.
    errors.clear();
    c.script();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].operation, c.operation);
    EXPECT_EQ(errors[0].className, c.className);
    EXPECT_EQ(errors[0].member, c.member);
    EXPECT_THAT(errors[0].text, HasSubstr(c.says));
    EXPECT_EQ(errors[0].text, host::LedgerErrors().back()) << "the ledger keeps it too";
  }
}

TEST_F(Watch, BreachesOfTheModuleAreNoScriptErrors) {
  // This variable serves twice: its value is the count before the breaches, and its address, which
  // is no host object, is handed to QORALockObject as a bad pointer.
  size_t ledger = host::LedgerErrors().size();
  // The module's own host calls, and a destructor that the script's last
  // Unlock runs.
  HostFn<QORALockObjectFn>("QORALockObject")(reinterpret_cast<HostObject>(&ledger));
  gFake.unlockSelfInDestructor = true;
  host::Unlock(probe);
  // One entry for the bad lock and one for the destructor's unlock. The ledger takes breaches of
  // both sides, while the scriptError watcher hears of the script's alone.
  EXPECT_EQ(host::LedgerErrors().size(), ledger + 2);
  EXPECT_THAT(errors, IsEmpty());
}

TEST_F(Watch, AScriptHandlerInsideTheModuleIsTheScriptsAgain) {
  // The script's mistake happens while module code is calling, so the host has to count the
  // handler's body as script again for the watcher to be told.
  host::OnNextFrame(gadget, [&] { host::Get(probe, "Nmber"); });
  void* handler =
      HostFn<GetEventInstanceFn>("GetEventInstance")(gadget, gGadgetControl.events[1].token);
  ASSERT_NE(handler, nullptr);
  reinterpret_cast<NextFrameHandler>(handler)(gadget);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].operation, "Get");
  EXPECT_EQ(errors[0].member, "Nmber");
}

TEST_F(Watch, FrameWatchersBracketTheNextFrameHandler) {
  // Row 1 of the gadget's events is NextFrame; its token is what the module passes to ask for a
  // handler.
  const uint32_t nextFrame = gGadgetControl.events[1].token;
  auto find = HostFn<GetEventInstanceFn>("GetEventInstance");
  EXPECT_EQ(find(gadget, nextFrame), nullptr) << "no handler and no watcher";

  std::vector<std::string> seen;
  // Only the frame watchers are set, and this set takes the place of the fixture's.
  host::Watchers watchers;
  watchers.frameBegins = [&](HostObject c) { seen.push_back(c == gadget ? "begins" : "?"); };
  watchers.frameScriptDone = [&](HostObject c) { seen.push_back(c == gadget ? "done" : "?"); };
  host::Watch(watchers);
  // The gadget has no script handler yet, but with a frame watcher set the host must still return
  // something to call, or such a frame would pass unseen.
  void* handler = find(gadget, nextFrame);
  ASSERT_NE(handler, nullptr) << "every frame step is seen";
  reinterpret_cast<NextFrameHandler>(handler)(gadget);
  host::OnNextFrame(gadget, [&] { seen.push_back("script"); });
  reinterpret_cast<NextFrameHandler>(find(gadget, nextFrame))(gadget);
  // The first call gives "begins", "done" with no script between; the second, after OnNextFrame,
  // gives all three.
  EXPECT_THAT(seen, ElementsAre("begins", "done", "begins", "script", "done"));

  // Reset ends the module and its objects, so both are made again, and the token is read afresh
  // instead of reusing nextFrame.
  host::Reset();
  host::StartModule(&FakeMain);
  window = host::NewWindow(8, 8);
  gadget = host::AddControl(window, "Gadget", 0, 0, 8, 8);
  EXPECT_EQ(find(gadget, gGadgetControl.events[1].token), nullptr) << "Reset drops the watchers";
}

TEST_F(Watch, CopiesIntoAWindowAreSeenAndNoOthers) {
  ASSERT_NO_FATAL_FAILURE(TakeContexts());

  BitBlt(windowDC, 12, 7, 5, 6, pictureDC, 0, 0, SRCCOPY);
  // Here the window is the source and a picture the target, so no report may follow.
  BitBlt(pictureDC, 0, 0, 2, 2, windowDC, 0, 0, SRCCOPY);
  HostRect rect = {0, 0, 4, 4};
  HostFn<drawPicturePrimitiveFn>("drawPicturePrimitive")(windowDC, picture, &rect, 0);
  // BLACKNESS needs no source, hence the null context. The area runs from -3 to 97 across and 40
  // to 60 down, past the 64 by 48 window, and the report must keep those numbers unclipped.
  BitBlt(windowDC, -3, 40, 100, 20, nullptr, 0, 0, BLACKNESS);
  ASSERT_EQ(copies.size(), 2u) << "the host's own drawing and copies into pictures are not seen";
  EXPECT_EQ(copies[0].window, window);
  EXPECT_EQ(copies[0].x, 12);
  EXPECT_EQ(copies[0].y, 7);
  EXPECT_EQ(copies[0].width, 5);
  EXPECT_EQ(copies[0].height, 6);
  EXPECT_EQ(copies[1].x, -3) << "as the call asked";
  EXPECT_EQ(copies[1].width, 100);
  // The window starts black and the later calls do not touch this pixel, so white can only come
  // from the first copy.
  EXPECT_EQ(host::FramebufferPixel(window, 12, 7), 0xFFFFFFu) << "the copy itself was done";

  host::Watch(host::Watchers());
  BitBlt(windowDC, 0, 0, 1, 1, pictureDC, 0, 0, SRCCOPY);
  EXPECT_EQ(copies.size(), 2u);
  // TakeContexts left one reference on each graphics object; they are given up after the last use
  // of their contexts.
  host::Unlock(graphics);
  host::Unlock(pictureGraphics);
}

TEST_F(Watch, CopiesFromMemoryIntoAWindowAreSeenAndNoOthers) {
  ASSERT_NO_FATAL_FAILURE(TakeContexts());

  const uint32_t white[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  BITMAPINFO info = {};
  // A negative height means the rows run from top to bottom: 3 by 2 pixels of 32 bits, the six
  // values of white.
  info.bmiHeader = {40, 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  SetDIBitsToDevice(windowDC, 20, 9, 3, 2, 0, 0, 0, 2, white, &info, DIB_RGB_COLORS);
  SetDIBitsToDevice(pictureDC, 0, 0, 3, 2, 0, 0, 0, 2, white, &info, DIB_RGB_COLORS);
  ASSERT_EQ(copies.size(), 1u) << "copies into pictures are not seen";
  const host::ScreenCopy& c = copies[0];
  EXPECT_EQ(std::make_tuple(c.window, c.x, c.y, c.width, c.height),
            std::make_tuple(window, 20, 9, 3, 2));
  // The last pixel of the copy: 20 + 3 - 1 across and 9 + 2 - 1 down.
  EXPECT_EQ(host::FramebufferPixel(window, 22, 10), 0xFFFFFFu) << "the copy itself was done";

  host::Watch(host::Watchers());
  SetDIBitsToDevice(windowDC, 0, 0, 3, 2, 0, 0, 0, 2, white, &info, DIB_RGB_COLORS);
  EXPECT_EQ(copies.size(), 1u);
  host::Unlock(graphics);
  host::Unlock(pictureGraphics);
}

}  // namespace
