// Mistakes of a script that the host tells at the moment they happen: objects
// of the wrong kind, Integer for Boolean and back, misspelt names (with the
// caller's place and a near name), handlers set too late, windows never
// opened, extra Unlocks, objects never released and games registered twice;
// and the typed keys of KeyTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "host/game.h"
#include "host/host.h"
#include "host/keys.h"
#include "host/watch.h"
#include "module/engine/records.h"
#include "module/plugin/registration.h"
#include "platform/win32_api.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The module's classes in a fresh host: a window with a surface, a sprite
// and a picture the script holds, and every script error the watcher saw.
class Checks : public ::testing::Test {
 protected:
  // Reset comes first, so each test starts with an empty ledger and module state of its own. The
  // window is made but not opened, which leaves each test to choose when, or whether, that
  // happens.
  void SetUp() override {
    host::Reset();
    host::StartModule(&RegisterClasses);
    host::Watchers watchers;
    // The callback appends to a member through this, so it belongs to the running test. Tests that
    // make several mistakes in turn clear errors between them.
    watchers.scriptError = [this](const host::ScriptError& e) { errors.push_back(e); };
    host::Watch(watchers);
    window = host::NewWindow(128, 128);
    surface = host::AddControl(window, "SpriteSurface", 0, 0, 128, 128);
    sprite = host::NewInstance("Sprite");
    picture = host::NewPicture(8, 8);
  }

  // Reads the count from the module's own instance data instead of making a script call, so
  // looking at it cannot add a ledger entry or change what is being measured.
  int SpritesOnSurface() const {
    return static_cast<int>(
        static_cast<SpriteSurfaceData*>(host::InstanceData(surface))->Sprites.Count);
  }

  // The handler GetEventInstance answers for an event of the surface.
  void* Handler(const std::string& event) const {
    // Asks the module's GetEventInstance as the interpreter's side would. The event is matched by
    // the start of its declaration, case included, and the first match wins, so a name that begins
    // another event's name would be ambiguous. A name that matches nothing gives null, which is
    // why callers assert on the result before calling it.
    auto find = reinterpret_cast<GetEventInstanceFn>(host::Resolve("GetEventInstance"));
    for (const host::EventInfo& e : host::FindClass("SpriteSurface")->events) {
      if (e.declaration.compare(0, event.size(), event) == 0) return find(surface, e.token);
    }
    return nullptr;
  }

  HostObject window = nullptr, surface = nullptr, sprite = nullptr, picture = nullptr;
  std::vector<host::ScriptError> errors;
};

TEST_F(Checks, ObjectArgumentsMustBeOfTheirDeclaredType) {
  // Unlocked at once, which drops the script's one reference. The handle is dead before the table
  // uses it in two cases.
  HostObject freed = host::NewInstance("Sprite");
  host::Unlock(freed);
  int notAnObject = 0;
  // The graphics object holds its picture, so the count of picture stays at 2 through the whole
  // table and a refused call that leaked a reference would show as 3.
  HostObject graphics = reinterpret_cast<pluginPictureGraphicsGetterFn>(
      host::Resolve("pluginPictureGraphicsGetter"))(picture);
  // Each row checks one fragment of the message, so the same mistake appears twice where two parts
  // of the text matter, as with the freed sprite.
  const struct {
    const char* name;
    std::function<void()> use;
    const char* says;
  } cases[] = {
      {"picture as a Sprite", [&] { host::Call(surface, "Attach", {picture}); },
       "argument 1 of Attach: a Sprite expected, given #"},
      {"window as a Sprite", [&] { host::Call(surface, "Attach", {window}); }, "window 128x128"},
      {"surface as its own Sprite", [&] { host::Call(surface, "Attach", {surface}); },
       "SpriteSurface instance"},
      {"graphics object as a Sprite", [&] { host::Call(surface, "Attach", {graphics}); },
       "graphics object"},
      {"freed sprite", [&] { host::Call(surface, "Attach", {freed}); }, "argument 1 of Attach: #"},
      {"freed sprite, said so", [&] { host::Call(surface, "Attach", {freed}); },
       "Sprite instance used after it was freed"},
      {"unknown object", [&] { host::Call(surface, "Attach", {HostObject(&notAnObject)}); },
       "unknown object"},
      {"handle form", [&] { host::Call(surface, host::FindMethod(surface, "Attach"), {picture}); },
       "a Sprite expected"},
      {"sprite as a Picture argument",
       [&] {
         // The first argument is wrong and the numbers are right, so the error can come only from
         // the sprite standing where a Picture belongs.
         host::Call(surface, "NewSprite", {sprite, 0, 0});
       },
       "argument 1 of NewSprite: a Picture expected"},
      {"sprite as a Picture property", [&] { host::Set(sprite, "Image", sprite); },
       "Set: Image: a Picture expected, given #"},
      {"graphics object as a direct Picture field",
       [&] { host::Set(surface, "Backdrop", graphics); }, "Set: Backdrop: a Picture expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The ledger grows over the whole table while errors is cleared for each row, so the ledger is
    // measured against its size before the row.
    const size_t before = host::LedgerErrors().size();
    errors.clear();
    c.use();
    const std::vector<std::string> ledger = host::LedgerErrors();
    ASSERT_EQ(ledger.size(), before + 1) << testing::PrintToString(ledger);
    EXPECT_THAT(ledger.back(), HasSubstr(c.says));
    ASSERT_EQ(errors.size(), 1u) << "a script error";
    EXPECT_EQ(SpritesOnSurface(), 0) << "nothing was called";
    EXPECT_EQ(host::Get(sprite, "Image").o, nullptr);
    EXPECT_EQ(host::RefCount(picture), 2) << "the script's and the graphics object's";
  }
  // What the types admit.
  const size_t before = host::LedgerErrors().size();
  // Null is admitted for an object argument but attaches nothing. The count goes 0 after this
  // call, 1 after the sprite is attached and 2 after NewSprite.
  host::Call(surface, "Attach", {nullptr});
  host::Call(surface, "Attach", {sprite});
  host::Set(sprite, "Image", picture);
  host::Set(sprite, "Image", nullptr);
  // NewSprite returns a reference that belongs to the script. Dropping it leaves the new sprite on
  // the surface, which holds its own, so it is still counted below.
  host::Unlock(host::Call(surface, "NewSprite", {nullptr, 1, 2}).o);
  EXPECT_EQ(host::LedgerErrors().size(), before);
  EXPECT_EQ(SpritesOnSurface(), 2);
  host::Unlock(graphics);
}

TEST_F(Checks, DirectObjectFieldsHoldingAnythingElseReadAsNull) {
  HostObject graphics = reinterpret_cast<pluginPictureGraphicsGetterFn>(
      host::Resolve("pluginPictureGraphicsGetter"))(picture);
  // The module wrote a graphics object where its Backdrop field keeps a picture.
  auto& data = *static_cast<SpriteSurfaceData*>(host::InstanceData(surface));
  // Written straight into the instance data, past the type check that host::Set would make, so
  // that the bad value is really in the field when Get reads it.
  data.Backdrop = graphics;
  EXPECT_EQ(host::Get(surface, "Backdrop").o, nullptr);
  EXPECT_THAT(host::LedgerErrors(), ElementsAre(HasSubstr("Get: the field of Backdrop: a Picture "
                                                          "expected, given #")));
  // The field is emptied before the graphics object is released, so it does not go on pointing to
  // a freed object.
  data.Backdrop = nullptr;
  host::Unlock(graphics);
}

TEST_F(Checks, EventArgumentsMustBeOfTheirDeclaredType) {
  int collisions = 0, tiles = 0;
  host::OnCollision(surface, [&](HostObject, HostObject) { collisions++; });
  host::OnPaintTile(surface, [&](HostObject, int, int) { tiles++; });
  // The handlers are called with the signature the module uses: the surface comes first as the
  // sender, then the declared arguments. Argument 1 in the messages is therefore the second C++
  // argument.
  auto collision = reinterpret_cast<CollisionHandler>(Handler("Collision"));
  auto paintTile = reinterpret_cast<PaintTileHandler>(Handler("PaintTile"));
  ASSERT_NE(collision, nullptr);
  ASSERT_NE(paintTile, nullptr);
  // Null passes for a Sprite and the script's handler runs. The four calls after the next check
  // are refused in the order the ledger lists them, and neither counter moves.
  collision(surface, sprite, nullptr);
  EXPECT_EQ(collisions, 1);
  collision(surface, sprite, picture);
  collision(surface, surface, sprite);
  paintTile(surface, picture, 0, 0);
  // Unlike a Sprite, a Graphics object may not be null: the refusal has a message of its own.
  paintTile(surface, nullptr, 0, 0);
  EXPECT_EQ(collisions, 1);
  EXPECT_EQ(tiles, 0);
  EXPECT_THAT(host::LedgerErrors(),
              ElementsAre(HasSubstr("Collision handler: argument 2: a Sprite expected, given #"),
                          HasSubstr("Collision handler: argument 1: a Sprite expected, given #"),
                          HasSubstr("PaintTile handler: argument 1: a Graphics object expected"),
                          HasSubstr("PaintTile handler: argument 1: null for a Graphics object")));
}

// The host checks an event's repeated objects once while no object comes or
// goes; one that has gone since is found out at its next event.
TEST_F(Checks, AnEventObjectGoneSinceItsLastEventIsRefused) {
  int collisions = 0;
  host::OnCollision(surface, [&](HostObject, HostObject) { collisions++; });
  auto collision = reinterpret_cast<CollisionHandler>(Handler("Collision"));
  ASSERT_NE(collision, nullptr);
  HostObject other = host::NewInstance("Sprite");
  collision(surface, other, sprite);
  // The same pair again takes the repeated-object path, which must still deliver the event.
  collision(surface, other, sprite);
  EXPECT_EQ(collisions, 2);
  host::Unlock(other);  // the script's only reference: the sprite is freed
  // The pointer values are the same as in the two calls that passed, so a check that remembered
  // only the addresses would let this one through.
  collision(surface, other, sprite);
  EXPECT_EQ(collisions, 2);
  EXPECT_THAT(host::LedgerErrors(), ElementsAre(HasSubstr("Collision handler: argument 1: ")));
}

TEST_F(Checks, IntegerAndBooleanAreApart) {
  // Read beforehand, so the test does not depend on what the default depth is.
  const int32_t depth = host::Get(surface, "Depth").i;
  const struct {
    const char* name;
    std::function<void()> use;
    const char* says;
  } cases[] = {
      {"ClickToStop = 5", [&] { host::Set(surface, "ClickToStop", 5); },
       "Set: ClickToStop is of type Boolean, given an Integer"},
      {"Depth = True", [&] { host::Set(surface, "Depth", true); },
       "Set: Depth is of type Integer, given a Boolean"},
      {"Depth = True through a handle",
       [&] { host::Set(surface, host::FindProperty("SpriteSurface", "Depth"), true); },
       "given a Boolean"},
      {"Scroll(True, True)",
       [&] {
         // Both arguments are wrong, yet one error is raised, and it names the first of them.
         host::Call(surface, "Scroll", {true, true});
       },
       "argument 1 of Scroll has the wrong type: an Integer expected, given a Boolean"},
      {"KeyTest(True)", [&] { host::Call(surface, "KeyTest", {true}); }, "given a Boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    c.use();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].text, HasSubstr(c.says));
  }
  // The refused writes left all three values as they were. The Boolean write that follows shows
  // that the property can be changed when the kind is right.
  EXPECT_TRUE(host::Get(surface, "ClickToStop").b());
  EXPECT_EQ(host::Get(surface, "Depth").i, depth);
  EXPECT_EQ(host::Get(surface, "ScrollX").i, 0);
  host::Set(surface, "ClickToStop", false);
  EXPECT_FALSE(host::Get(surface, "ClickToStop").b());
}

TEST_F(Checks, ScriptErrorsGiveTheCallersPlaceAndANearName) {
  // This must stay directly above the call it measures, since it computes that call's line. The
  // call passes no place of its own, so the host has to report this file and this line.
  const int line = __LINE__ + 1;
  host::Get(surface, "FrameSpead");
  host::Set(sprite, "Xpos", 1, "maze.bas", 12);
  // Finding the misspelt method reports nothing. The error comes from the Call and carries the
  // place given to the Call.
  host::Call(sprite, host::FindMethod("Sprite", "Clsoe"), {}, "maze.bas", 40);
  host::Set(sprite, host::FindProperty(sprite, "x"), true, "maze.bas", 41);
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0].file, __FILE__);
  EXPECT_EQ(errors[0].line, line);
  // FrameSpead is one letter away from FrameSpeed and Clsoe is Close with two letters swapped, so
  // both get a suggestion. Xpos is three letters longer than X and gets none.
  EXPECT_EQ(errors[0].suggestion, "FrameSpeed");
  EXPECT_EQ(errors[0].text, "Get: SpriteSurface has no property FrameSpead");
  EXPECT_EQ(errors[1].file, "maze.bas");
  EXPECT_EQ(errors[1].line, 12);
  EXPECT_EQ(errors[1].suggestion, "") << "Xpos is no slip of X";
  EXPECT_EQ(errors[2].line, 40);
  EXPECT_EQ(errors[2].suggestion, "Close");
  EXPECT_EQ(errors[3].line, 41);
  EXPECT_EQ(errors[3].suggestion, "") << "a value of the wrong kind needs no name";
}

TEST_F(Checks, ACollisionHandlerSetAfterTheOpenIsAWarning) {
  // Two surfaces share the window: this one has its handler before the open and the fixture's has
  // none, so opening gives no warning. Only the handler set later on the fixture's surface does.
  HostObject early = host::AddControl(window, "SpriteSurface", 0, 0, 64, 64);
  host::OnCollision(early, [](HostObject, HostObject) {});
  host::OpenWindow(window);
  EXPECT_THAT(host::Warnings(), IsEmpty());
  host::OnNextFrame(surface, [] {});  // found at each frame: in time
  EXPECT_THAT(host::Warnings(), IsEmpty());
  const int line = __LINE__ + 1;
  host::OnCollision(surface, [](HostObject, HostObject) {});
  ASSERT_EQ(host::Warnings().size(), 1u);
  EXPECT_THAT(host::Warnings()[0],
              HasSubstr(__FILE__ ":" + std::to_string(line) + ": OnCollision: #"));
  EXPECT_THAT(host::Warnings()[0], HasSubstr("set it before OpenWindow"));
  // Opened again, the surface finds it.
  host::HideWindow(window);
  host::OpenWindow(window);
  // The surface found a handler at the second open, so replacing it now is not late, and the count
  // stays at the one earlier warning.
  host::OnCollision(surface, [](HostObject, HostObject) {});
  EXPECT_EQ(host::Warnings().size(), 1u);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Checks, ASurfaceOnAWindowNeverOpenedIsAWarningOnce) {
  std::vector<std::string> told;
  host::Watchers watchers;
  watchers.warning = [&](const std::string& w) { told.push_back(w); };
  host::Watch(watchers);
  // The window has not been opened. The first Update gives the warning and the second stays
  // silent, so a script that updates in a loop does not flood its log.
  host::Call(surface, "Update");
  host::Call(surface, "Update");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_THAT(told[0], HasSubstr("which was never opened"));
  EXPECT_EQ(host::Warnings(), told);
  // The counterpart: an Update on a window that was opened adds nothing to told.
  HostObject other = host::NewWindow(64, 64);
  HostObject opened = host::AddControl(other, "SpriteSurface", 0, 0, 64, 64);
  host::OpenWindow(other);
  host::Call(opened, "Update");
  EXPECT_EQ(told.size(), 1u);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

TEST_F(Checks, AnExtraUnlockIsAnErrorWhenItHappens) {
  host::OpenWindow(window);
  // The new sprite has two references, the script's from the returned value and the surface's own.
  // Lock makes three and the two Unlocks bring it back to one, the surface's, so a further Unlock
  // by the script would take a reference that is not its own.
  HostObject made = host::Call(surface, "NewSprite", {picture, 0, 0}).o;
  host::Lock(made);
  host::Unlock(made);
  host::Unlock(made);  // the script's last
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
  const int line = __LINE__ + 1;
  host::Unlock(made);  // the surface's
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].operation, "Unlock");
  EXPECT_EQ(errors[0].line, line);
  EXPECT_THAT(errors[0].text, HasSubstr("holds no reference of the script's"));
  EXPECT_THAT(host::LedgerErrors(), ElementsAre(errors[0].text));
}

// Objects are released in different ways until just one remains. The surface is never unlocked
// here, yet it is not listed once its window is closed and released.
TEST_F(Checks, ScriptObjectsStillAliveAreListed) {
  HostObject released = host::NewPicture(2, 2);
  host::Unlock(released);
  host::Unlock(sprite);
  host::CloseWindow(window);
  host::Unlock(window);
  EXPECT_THAT(host::ScriptObjectReport(), ElementsAre(HasSubstr("picture 8x8")));
  host::Unlock(picture);
  EXPECT_THAT(host::ScriptObjectReport(), IsEmpty());
}

// Registration needs a function to point to; these tests never run it.
void NoGame(host::Game&) {}

TEST(Games, ANameRegisteredTwiceIsRefusedAloud) {
  // Names are compared without regard to case and the first registration stands. The refusal
  // quotes both spellings, so the author can find both places. Contains is used because the list
  // may hold refusals from elsewhere in the program.
  EXPECT_TRUE(host::RegisterGame("Twice Test", &NoGame));
  EXPECT_FALSE(host::RegisterGame("TWICE test", &NoGame));
  EXPECT_THAT(host::RefusedGames(),
              Contains(HasSubstr("\"TWICE test\" is registered twice (also as \"Twice Test\")")));
}

// A Windows virtual-key code is no Key: KeyTest(surface, 0x25) does not compile.
static_assert(!std::is_convertible<int, Key>::value, "a number is no Key");
// All four parameters are spelled out because a function pointer's type carries no default
// arguments. Asked with fewer, is_invocable would be false for that reason alone and the assertion
// would prove nothing about Key.
static_assert(
    !std::is_invocable<decltype(&host::KeyTest), HostObject, int, const char*, int>::value,
    "KeyTest takes a Key");

TEST_F(Checks, KeyTestTakesTypedKeys) {
  BYTE state[256] = {};
  // The table is indexed by virtual-key code, and the high bit of an entry means that the key is
  // down.
  state[0x25] = 0x80;  // the left arrow
  SetKeyboardState(state);
  EXPECT_TRUE(host::KeyTest(surface, Key::Left));
  EXPECT_FALSE(host::KeyTest(surface, Key::L));
  // The left arrow is the one key held, so the host's number 123 must lead to the same key as
  // Key::Left. The explicit conversion is needed, since a plain int is refused at compile time.
  EXPECT_TRUE(host::KeyTest(surface, Key(123))) << "a host code spelled out";
  EXPECT_TRUE(host::Call(surface, "KeyTest", {Key::Left}).b()) << "a Key is an Integer";
  // The keyboard table is not part of the fixture. Clearing it releases the key for the last check
  // and leaves nothing pressed for later tests.
  BYTE none[256] = {};
  SetKeyboardState(none);
  EXPECT_FALSE(host::KeyTest(surface, Key::Left));
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

}  // namespace
