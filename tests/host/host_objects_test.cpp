// Instances, references, the ledger, pictures and graphics objects of the
// host, driven by the fake plug-in and by script calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

#include "host/host.h"
#include "tests/host/fake_plugin.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The colours are written as 0xRRGGBB, and each differs from the white that a new picture starts
// with or from the other fill colour, so an untouched pixel can be told from a painted one.
const uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// The switches are set before the module starts, so they are in force from its first call. Tests
// that need a misbehaving plug-in pass their own.
void Start(const FakeSwitches& switches = FakeSwitches()) {
  gFake = switches;
  host::Reset();
  host::StartModule(&FakeMain);
}

class Objects : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
};

TEST_F(Objects, NewDataIsGarbageUntilConstructedAtTheDataOffset) {
  HostObject probe = host::NewInstance("Probe");
  // The fake's constructor copies the bytes it finds before it sets anything. The host fills new
  // data with 0xA5, so a constructor that counts on zeroed memory shows itself.
  ASSERT_EQ(gFakeLog.constructorSaw.size(), sizeof(ProbeData));
  for (uint8_t b : gFakeLog.constructorSaw) EXPECT_EQ(b, 0xA5);
  // The host and the plug-in must agree on where the data begins inside the object, or each would
  // read the other's bytes.
  EXPECT_EQ(host::InstanceData(probe), static_cast<void*>(ProbeOf(probe)));
  EXPECT_EQ(host::Get(probe, "Number").i, 7);

  HostObject window = host::NewWindow(16, 16);
  ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
  // A control's data is seen by its initialise call, and it must hold the same filling there as an
  // ordinary instance's.
  host::AddControl(window, "Gadget", 0, 0, 8, 8);
  ASSERT_EQ(gFakeLog.initialiseSaw.size(), sizeof(GadgetData));
  for (uint8_t b : gFakeLog.initialiseSaw) EXPECT_EQ(b, 0xA5);
  // An unknown class gives null and one entry. As that is the only entry, it also shows that the
  // steps before it recorded none.
  EXPECT_EQ(host::NewInstance("Nothing"), nullptr);
  EXPECT_EQ(host::LedgerErrors().size(), 1u);
}

TEST_F(Objects, LastUnlockRunsTheDestructorOnceThenPoisons) {
  HostObject probe = host::NewInstance("Probe");
  host::Set(probe, "Number", 41);
  host::Lock(probe);
  // Null is accepted by both Lock and Unlock and changes nothing: the count below is 2, from the
  // creation and the one real Lock.
  host::Lock(nullptr);
  host::Unlock(nullptr);
  EXPECT_EQ(host::RefCount(probe), 2);
  host::Unlock(probe);
  EXPECT_TRUE(gFakeLog.destructorSaw.empty());
  host::Unlock(probe);
  // The destructor ran once and still read 41, so the data is poisoned after it and not before.
  EXPECT_EQ(gFakeLog.destructorSaw, std::vector<int32_t>{41});
  EXPECT_EQ(host::RefCount(probe), 0);
  EXPECT_FALSE(host::IsAlive(probe));
  // The freed data can still be read because the object is kept in quarantine, with its bytes
  // overwritten by 0xDD.
  const uint8_t* data = static_cast<const uint8_t*>(host::InstanceData(probe));
  EXPECT_TRUE(std::all_of(data, data + sizeof(ProbeData), [](uint8_t b) { return b == 0xDD; }));
  EXPECT_EQ(host::LiveObjects(), 0);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST(Destructor, ReferenceTakenAndDroppedInsideDoesNotFreeTwice) {
  FakeSwitches switches;
  // The destructor locks and unlocks its own instance, so the count reaches zero a second time
  // while the object is already being freed. That must not start another destruction.
  switches.relockInDestructor = true;
  Start(switches);
  HostObject probe = host::NewInstance("Probe");
  host::Unlock(probe);
  EXPECT_EQ(gFakeLog.destructorSaw.size(), 1u);
  EXPECT_FALSE(host::IsAlive(probe));
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Objects, QuarantineKeepsTheLatestFreedObjectsOnly) {
  HostObject oldest = host::NewInstance("Probe");
  host::Unlock(oldest);
  HostObject latest = nullptr;
  // Enough objects are freed to push the oldest out of the quarantine. The latest is still
  // remembered as freed, while the oldest has become unknown, and the two messages below tell
  // these apart.
  for (int i = 0; i < 100000; i++) {
    latest = host::NewInstance("Probe");
    host::Unlock(latest);
  }
  host::Lock(latest);
  host::Lock(oldest);
  std::vector<std::string> errors = host::LedgerErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], HasSubstr("used after it was freed"));
  EXPECT_THAT(errors[1], HasSubstr("unknown object"));
}

// Objects kept among many more that pass through the quarantine and are
// released from it: each release empties a slot of the index of handles,
// and every object kept must still be found afterwards.
TEST_F(Objects, KeptObjectsAreFoundAfterManyReleases) {
  std::vector<HostObject> kept;
  for (int i = 0; i < 130000; i++) {
    HostObject o = host::NewInstance("Probe");
    // Keeps one object in fifty, 2600 in all, spread evenly among those that are freed.
    if (i % 50 == 0) {
      kept.push_back(o);
    } else {
      host::Unlock(o);
    }
  }
  int lost = 0;
  // Each handle that is lost, or has a count other than 1, adds one, so a broken index gives a
  // single failure with a total instead of thousands of lines.
  for (HostObject o : kept) lost += host::RefCount(o) != 1;
  EXPECT_EQ(lost, 0);
  for (HostObject o : kept) host::Unlock(o);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Objects, ReferenceLeftLockedShowsInTheReport) {
  HostObject picture = host::NewPicture(3, 2);
  HostObject probe = host::NewInstance("Probe");
  // Hold takes a reference that the probe's destructor does not give back. The picture goes from 1
  // to 2, then to 1 when the script lets go, and stays there after the probe is gone.
  host::Call(probe, "Hold", {picture});
  host::Unlock(picture);
  host::Unlock(probe);
  EXPECT_EQ(host::LiveObjects(), 1);
  std::vector<std::string> report = host::LiveObjectReport();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_THAT(report[0], HasSubstr("picture 3x2"));
  EXPECT_THAT(report[0], HasSubstr("1 refs"));
}

struct BreachCase {
  const char* name;
  FakeSwitches switches;
  std::function<void()> act;
  const char* expected;
};

// The pointer to a member names the one switch to turn on; the others keep their defaults, so a
// case tests a single misbehaviour.
FakeSwitches Switch(bool FakeSwitches::*which) {
  FakeSwitches s;
  s.*which = true;
  return s;
}

TEST(Ledger, RecordsEachBreachOnce) {
  // Goes through the function the host exports to plug-ins and not through host::Unlock, so the
  // breach is made from the plug-in's side.
  auto unlock = [](HostObject o) { HostFn<QORAUnlockObjectFn>("QORAUnlockObject")(o); };
  // The description itself is gone when the lambda returns, but the lock stays recorded on the
  // picture, as the cases that use it need.
  auto lockDescription = [](HostObject picture) {
    PictureDescription d;
    HostFn<lockPictureDescriptionFn>("lockPictureDescription")(picture, &d);
  };
  const BreachCase cases[] = {
      {"constructor writes at offset 0", Switch(&FakeSwitches::writeAtOffsetZero),
       [] { host::NewInstance("Probe"); }, "header"},
      {"plug-in unlocks twice", FakeSwitches(),
       [] {
         HostObject picture = host::NewPicture(2, 2);
         HostObject probe = host::NewInstance("Probe");
         // The picture has one reference, the script's. The first Drop takes it and frees the
         // picture, so the second works on a freed object.
         host::Call(probe, "Drop", {picture});
         host::Call(probe, "Drop", {picture});
       },
       "used after it was freed"},
      {"unlock of an unknown object", FakeSwitches(),
       [&] {
         // The address of a local variable was never given out by the host, so it can match
         // neither a live object nor a freed one.
         int local = 0;
         unlock(&local);
       },
       "unknown object"},
      {"data written after free", FakeSwitches(),
       [] {
         HostObject probe = host::NewInstance("Probe");
         ProbeData* data = ProbeOf(probe);
         host::Unlock(probe);
         // No host call follows this write, so it has to be found when the ledger is read. The
         // poison left in the freed data makes the change visible.
         data->number = 1;
       },
       "written after it was freed"},
      {"data written past its end", FakeSwitches(),
       [] { reinterpret_cast<uint8_t*>(ProbeOf(host::NewInstance("Probe")) + 1)[0] = 0; }, "guard"},
      {"destructor unlocks its own instance", Switch(&FakeSwitches::unlockSelfInDestructor),
       [] { host::Unlock(host::NewInstance("Probe")); }, "below zero"},
      {"description left locked", FakeSwitches(), [&] { lockDescription(host::NewPicture(2, 2)); },
       "without unlock"},
      {"description unlocked without lock", FakeSwitches(),
       [] {
         // Unlocks a description that was never locked, which must be told apart from unlocking
         // the object itself.
         HostFn<unlockPictureDescriptionFn>("unlockPictureDescription")(host::NewPicture(2, 2));
       },
       "is not locked"},
      {"picture freed while its description is locked", FakeSwitches(),
       [&] {
         HostObject picture = host::NewPicture(2, 2);
         // The lock is still held when the last reference goes. The case expects one entry, so the
         // same lock must not also be reported as left behind.
         lockDescription(picture);
         host::Unlock(picture);
       },
       "freed while its description is locked"},
      {"object kept across Reset", FakeSwitches(),
       [] {
         HostObject picture = host::NewPicture(2, 2);
         // The host begins a new session while the picture's handle is kept. Its use must be
         // reported as coming from before Reset and not just as an unknown object.
         host::Reset();
         host::StartModule(&FakeMain);
         HostFn<QORALockObjectFn>("QORALockObject")(picture);
       },
       "before Reset"},
      {"picture given as graphics", FakeSwitches(),
       [] { HostFn<QORAGraphicsDCFn>("QORAGraphicsDC")(host::NewPicture(2, 2)); },
       "is not a graphics object"},
      {"graphics property other than ForeColor", FakeSwitches(),
       [] {
         HostObject g = HostFn<pluginPictureGraphicsGetterFn>("pluginPictureGraphicsGetter")(
             host::NewPicture(2, 2));
         HostFn<QORASetPropValueIntFn>("QORASetPropValueInt")(g, "BackColor", 1);
       },
       "no property BackColor"},
      {"null control", FakeSwitches(),
       [] {
         // The rectangle is only somewhere for the answer to go; the fault under test is the null
         // control.
         HostRect rect;
         HostFn<GetControlBoundsFn>("GetControlBounds")(nullptr, &rect);
       },
       "null instance"},
      {"script names an unknown property", FakeSwitches(),
       [] { host::Get(host::NewInstance("Probe"), "Colour"); }, "Probe has no property Colour"},
      {"script passes too few arguments", FakeSwitches(),
       [] {
         host::Call(host::NewInstance("Probe"), "Sum", {1, 2});
       },
       "takes 4 arguments"},
      {"script passes a number for an object", FakeSwitches(),
       [] { host::Call(host::NewInstance("Probe"), "Hold", {5}); }, "wrong type"},
      {"Boolean byte left unset", Switch(&FakeSwitches::leaveFlagUnset),
       [] { host::Get(host::NewInstance("Probe"), "Flag"); }, "Boolean byte 165"},
  };
  for (const BreachCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session for each case keeps its breach and its switches away from the next.
    Start(c.switches);
    c.act();
    std::vector<std::string> errors = host::LedgerErrors();
    // Exactly one entry is required, so a host that reports the same breach again, or reports its
    // consequences as well, fails here too.
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    EXPECT_THAT(errors[0], HasSubstr(c.expected));
  }
}

TEST_F(Objects, CorrectUseLeavesTheLedgerEmpty) {
  HostObject picture = host::NewPicture(2, 2);
  HostObject probe = host::NewInstance("Probe");
  host::Set(probe, "Image", picture);
  host::Call(probe, "Hold", {picture});
  host::Call(probe, "Drop", {picture});
  // Lock and unlock of the description are paired within the picture's life, the opposite of the
  // three description cases above.
  PictureDescription d;
  HostFn<lockPictureDescriptionFn>("lockPictureDescription")(picture, &d);
  HostFn<unlockPictureDescriptionFn>("unlockPictureDescription")(picture);
  // The constructor has cleared the flag. Where it is told not to, the byte keeps the 0xA5 filling
  // and is reported as 165.
  EXPECT_FALSE(host::Get(probe, "Flag").b());
  host::Unlock(probe);
  host::Unlock(picture);
  EXPECT_EQ(host::LiveObjects(), 0);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Objects, PropertiesGoThroughTheirRows) {
  HostObject probe = host::NewInstance("Probe");
  host::Set(probe, "number", 5);  // names in any case, as the language has them
  EXPECT_EQ(ProbeOf(probe)->number, 5);
  // The setter stores a third of the value: 12 becomes number 4, and the getter multiplies it back
  // to 12.
  host::Set(probe, "Triple", 12);
  EXPECT_EQ(ProbeOf(probe)->number, 4);
  EXPECT_EQ(host::Get(probe, "Triple").i, 12);
  host::Set(probe, "Flag", host::Value::Bool(true));
  // True is stored as exactly 1, since a Boolean byte of another value may be reported when it is
  // read.
  EXPECT_EQ(ProbeOf(probe)->flag, 1);
  EXPECT_EQ(host::Get(probe, "Flag").kind, host::Value::Boolean);
  host::Set(probe, "Flag", host::Value::Bool(false));
  EXPECT_FALSE(host::Get(probe, "Flag").b());
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Objects, DirectPictureFieldHoldsTheHostsReference) {
  HostObject a = host::NewPicture(2, 2), b = host::NewPicture(2, 2);
  HostObject probe = host::NewInstance("Probe");
  // For a directly written field the host itself holds the reference: the count of a goes to 2,
  // and replacing a by b gives that reference back and takes one on b.
  host::Set(probe, "Picture", a);
  EXPECT_EQ(host::RefCount(a), 2);
  host::Set(probe, "Picture", b);
  EXPECT_EQ(host::RefCount(a), 1);
  EXPECT_EQ(host::RefCount(b), 2);
  EXPECT_EQ(host::Get(probe, "Picture").o, b);
  // A called setter keeps its own reference; the host adds none.
  host::Set(probe, "Image", a);
  // Image and Picture work on the same field. Setting Image to a drops the reference on b, which
  // falls to 1, and the 2 on a shows that no second reference was added by the host.
  EXPECT_EQ(host::RefCount(a), 2);
  EXPECT_EQ(host::RefCount(b), 1);
  // Writing null releases what the field held, leaving the script's own reference.
  host::Set(probe, "Picture", nullptr);
  EXPECT_EQ(host::RefCount(a), 1);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Objects, MethodsTakeTheirDeclaredArguments) {
  HostObject probe = host::NewInstance("Probe");
  // Sum weighs each argument by its place: 1 + 2*10 + 3*100 + 4*1000 = 4321. Arguments passed in
  // the wrong order would give another total.
  EXPECT_EQ(host::Call(probe, "Sum", {1, 10, 100, 1000}).i, 4321);
  // 101 is big and 100 is not, so the pair tests both results at the edge.
  host::Value big = host::Call(probe, "IsBig", {101});
  EXPECT_EQ(big.kind, host::Value::Boolean);
  EXPECT_TRUE(big.b());
  EXPECT_FALSE(host::Call(probe, "isbig", {100}).b());
  host::Call(probe, "Touch");
  EXPECT_EQ(ProbeOf(probe)->number, 8);

  HostObject picture = host::NewPicture(2, 2);
  // The new Probe comes back with one reference, which the caller must release. It holds the
  // picture meanwhile, which therefore goes from 1 to 2 and back to 1 when the Probe is freed.
  HostObject made = host::Call(probe, "Spawn", {picture, 9}).o;
  ASSERT_TRUE(host::IsAlive(made));
  EXPECT_EQ(host::RefCount(made), 1);  // the caller's
  EXPECT_EQ(ProbeOf(made)->number, 9);
  EXPECT_EQ(host::RefCount(picture), 2);
  host::Unlock(made);
  EXPECT_EQ(host::RefCount(picture), 1);
  // An unknown method still returns a Value, of kind Integer, so a script goes on after the
  // mistake, which is recorded in the ledger.
  EXPECT_EQ(host::Call(probe, "Nothing").kind, host::Value::Integer);
  EXPECT_EQ(host::LedgerErrors().size(), 1u);
}

TEST_F(Objects, NewPicturesAreWhiteAndClipTheirPixels) {
  HostObject picture = host::NewPicture(5, 4);
  EXPECT_EQ(host::PicturePixel(picture, 4, 3), kWhite);
  // Starting at -2 with a width of 4, the fill reaches columns 0 and 1. Starting at row 1 with a
  // height of 10, it is cut to rows 1 to 3.
  host::FillPicture(picture, -2, 1, 4, 10, kRed);
  host::SetPicturePixel(picture, 4, 0, kBlue);
  // Column 5 lies just outside a picture 5 wide, so the write is dropped without a ledger entry.
  host::SetPicturePixel(picture, 5, 0, kRed);
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 5; x++) {
      uint32_t expected = x < 2 && y >= 1 ? kRed : (x == 4 && y == 0) ? kBlue : kWhite;
      EXPECT_EQ(host::PicturePixel(picture, x, y), expected) << x << "," << y;
    }
  }
  // Reading outside the picture gives 0, which cannot be mistaken for the white of an untouched
  // pixel.
  EXPECT_EQ(host::PicturePixel(picture, -1, 0), 0u);

  PictureDescription d;
  HostFn<lockPictureDescriptionFn>("lockPictureDescription")(picture, &d);
  const int32_t words[6] = {1, 0, 5, 4, 32, 0};
  EXPECT_TRUE(std::equal(words, words + 6, d.words));
  HostFn<unlockPictureDescriptionFn>("unlockPictureDescription")(picture);

  auto make = HostFn<newPictureFn>("newPicture");
  HostObject deep = make(3, 3, 16);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(host::PicturePixel(deep, 2, 2), kWhite);
  EXPECT_THAT(host::LiveObjectReport().back(), HasSubstr("depth 16"));
  // A size of zero or less gives null. This is an ordinary answer to the plug-in and not a breach,
  // so the ledger stays empty.
  EXPECT_EQ(make(0, 3, 32), nullptr);
  EXPECT_EQ(make(3, -1, 32), nullptr);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

// Fills whose far edge lies beyond the 32-bit range, either way, are cut to
// the picture like any other.
TEST_F(Objects, FillsAtTheEndsOf32BitsAreCutToThePicture) {
  const int kMin = INT_MIN, kMax = INT_MAX;
  // Sums of place and size have to be made in more than 32 bits. In the first row the bottom edge,
  // INT_MIN - 100000, would wrap round to a large positive number. In the third the far edges come
  // to -1, just short of the picture. In the last the fill runs to x = 10 and y = 999999 and
  // covers all of it.
  const struct {
    int x, y, w, h;
    bool fills;  // the whole picture
  } cases[] = {
      {60, kMin, 32768, -100000, false}, {kMin, 0, -100000, 4, false},
      {kMin, kMin, kMax, kMax, false},   {kMin + 1, -1, kMax, kMax, false},
      {-5, -5, kMax, kMax, true},        {kMax, kMax, kMax, kMax, false},
      {0, 0, kMin, kMin, false},         {-1000000, -1, 1000010, 1000000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    HostObject picture = host::NewPicture(5, 4);
    host::FillPicture(picture, c.x, c.y, c.w, c.h, kRed);
    for (int y = 0; y < 4; y++) {
      for (int x = 0; x < 5; x++) {
        EXPECT_EQ(host::PicturePixel(picture, x, y), c.fills ? kRed : kWhite) << x << "," << y;
      }
    }
    host::Unlock(picture);
  }
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Objects, DrawPicturePrimitiveCopiesClippedToThePicture) {
  HostObject source = host::NewPicture(4, 3);
  host::FillPicture(source, 0, 0, 4, 3, kRed);
  host::SetPicturePixel(source, 1, 1, kBlue);
  HostObject canvas = host::NewPicture(10, 10);
  HostObject g = HostFn<pluginPictureGraphicsGetterFn>("pluginPictureGraphicsGetter")(canvas);
  EXPECT_EQ(host::RefCount(g), 1);
  EXPECT_EQ(host::RefCount(canvas), 2);  // the graphics object holds its picture
  HDC dc = HostFn<QORAGraphicsDCFn>("QORAGraphicsDC")(g);
  ASSERT_NE(dc, nullptr);
  // The rectangle lists top before left, so drawing starts at x = 3, y = 2. It is larger than the
  // source, which is not stretched: the 4 by 3 pixels cover columns 3 to 6 and rows 2 to 4, and
  // the blue one at 1,1 lands at 4,3.
  HostRect rect = {2, 3, 12, 13};
  HostFn<drawPicturePrimitiveFn>("drawPicturePrimitive")(dc, source, &rect, 0);
  for (int y = 0; y < 10; y++) {
    for (int x = 0; x < 10; x++) {
      bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
      uint32_t expected = !inside ? kWhite : (x == 4 && y == 3) ? kBlue : kRed;
      ASSERT_EQ(host::PicturePixel(canvas, x, y), expected) << x << "," << y;
    }
  }
  // Releasing the graphics object gives back its hold on the canvas, from 2 to 1.
  host::Unlock(g);
  EXPECT_EQ(host::RefCount(canvas), 1);
  EXPECT_EQ(HostFn<QORAGraphicsDCFn>("QORAGraphicsDC")(nullptr), nullptr);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Objects, FillRectMethodFillsWithForeColorAndIsLogged) {
  HostObject picture = host::NewPicture(6, 6);
  HostObject g = HostFn<pluginPictureGraphicsGetterFn>("pluginPictureGraphicsGetter")(picture);
  auto load = HostFn<QORALoadObjectMethodFn>("QORALoadObjectMethod");
  // The declaration has to match to the letter: without the space after the bracket the method is
  // not found. Neither this nor asking a picture for it is a breach.
  EXPECT_EQ(load(g, "FillRect(x as integer, y as integer, w as integer, h as integer)"), nullptr);
  EXPECT_EQ(load(picture, "FillRect( x as integer, y as integer, w as integer, h as integer)"),
            nullptr);
  auto fill = reinterpret_cast<FillRectMethod>(
      load(g, "FillRect( x as integer, y as integer, w as integer, h as integer)"));
  ASSERT_NE(fill, nullptr);
  // The fill call carries no colour, so ForeColor has to be set before it.
  HostFn<QORASetPropValueIntFn>("QORASetPropValueInt")(g, "ForeColor", 0x123456);
  // Columns 4 to 8 are cut to 4 and 5, and rows -1 to 1 to 0 and 1. So 5,1 is painted while 3,1
  // and 5,2 stay white. The log keeps the numbers as they were passed, before the cut.
  fill(g, 4, -1, 5, 3);
  ASSERT_EQ(host::FillLog().size(), 1u);
  const host::FillCall& call = host::FillLog()[0];
  EXPECT_EQ(call.graphics, g);
  EXPECT_EQ(call.x, 4);
  EXPECT_EQ(call.y, -1);
  EXPECT_EQ(call.width, 5);
  EXPECT_EQ(call.height, 3);
  EXPECT_EQ(call.colour, 0x123456u);
  EXPECT_EQ(host::PicturePixel(picture, 5, 1), 0x123456u);
  EXPECT_EQ(host::PicturePixel(picture, 3, 1), kWhite);
  EXPECT_EQ(host::PicturePixel(picture, 5, 2), kWhite);
  host::FillOnGraphics(g, 0, 0, 1, 1, kBlue);
  EXPECT_EQ(host::PicturePixel(picture, 0, 0), kBlue);
  EXPECT_EQ(host::FillLog().size(), 1u);  // scripts' fills are not the plug-in's
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

}  // namespace
