// The two classes as the host reads them at registration.
#include "module/plugin/registration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "module/classes/sprite.h"
#include "module/classes/sprite_surface.h"
#include "module/engine/records.h"

namespace {

// Byte offsets of direct rows: the published numbers on the 32-bit product,
// the field itself where pointers are wider.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define FIELD(literal, record, field) (literal)
// On 32-bit builds the record and field arguments are dropped, so the expectation is a fixed
// number that does not follow a change to the struct.
#define SIZE(literal, record) (literal)
#else
// Here the literal is dropped instead. A wider pointer pushes later fields along: ClickToStop is
// at 4 on 32-bit, straight after the Backdrop pointer at 0, so it cannot stay at 4 once that
// pointer takes 8 bytes.
#define FIELD(literal, record, field) static_cast<int32_t>(offsetof(record, field))
#define SIZE(literal, record) sizeof(record)
#endif

// What one property row must hold, compared field by field in ExpectRows. The parameter is a byte
// offset into the instance data where an accessor is direct. In the other rows it is a plain
// number, such as 0 to 3 for SurfaceLeft, SurfaceTop, SurfaceWidth and SurfaceHeight.
struct RowExpectation {
  const char* group;
  const char* name;
  const char* type;
  uint32_t flags;
  // False does not mean absent: ExpectRows also demands a non-null accessor, so the row must then
  // carry a function of its own.
  bool directGetter;
  bool directSetter;
  int32_t parameter;
};

// Order counts, because ExpectRows pairs rows by index. Group, Priority and Image are read
// straight from the record but written through a function, while X and Y are direct both ways.
const RowExpectation kSpriteRows[] = {
    {nullptr, "Group", "Integer", 0, true, false, FIELD(12, SpriteData, Group)},
    {nullptr, "Priority", "Integer", 0, true, false, FIELD(8, SpriteData, Priority)},
    {nullptr, "Image", "Picture", 0, true, false, FIELD(16, SpriteData, Image)},
    {nullptr, "Y", "Integer", 0, true, true, FIELD(4, SpriteData, Y)},
    {nullptr, "X", "Integer", 0, true, true, FIELD(0, SpriteData, X)},
    {nullptr, "ScreenY", "Integer", 0, false, false, 0},
    {nullptr, "ScreenX", "Integer", 0, false, false, 0},
};

// ClickToStop and ClickToClose expect the same offset, so they are two names for one field and
// differ only in name and flags.
const RowExpectation kSurfaceRows[] = {
    {"Behavior", "FrameSpeed", "Integer", 0, true, true, FIELD(8, SpriteSurfaceData, FrameSpeed)},
    {"Behavior", "ClickToStop", "Boolean", 0, true, true, FIELD(4, SpriteSurfaceData, ClickToStop)},
    {"Behavior", "ClickToClose", "Boolean", 2, true, true,
     FIELD(4, SpriteSurfaceData, ClickToStop)},
    {"Appearance", "Backdrop", "Picture", 0, true, false, FIELD(0, SpriteSurfaceData, Backdrop)},
    {"Appearance", "Depth", "Integer", 0, true, false, FIELD(12, SpriteSurfaceData, Depth)},
    {"Appearance", "SurfaceWidth", "Integer", 0, false, false, 2},
    {"Appearance", "SurfaceHeight", "Integer", 0, false, false, 3},
    {"Appearance", "SurfaceLeft", "Integer", 0, false, false, 0},
    {"Appearance", "SurfaceTop", "Integer", 0, false, false, 1},
    {nullptr, "ScrollY", "Integer", 2, true, true, FIELD(20, SpriteSurfaceData, ScrollY)},
    {nullptr, "ScrollX", "Integer", 2, true, true, FIELD(16, SpriteSurfaceData, ScrollX)},
};

const char* const kSpriteMethods[] = {"Close"};
// The whole declaration text counts, parameter names and letter case included. The order counts
// too: entries 1 and 2, Close and Stop, are later expected to share one function.
const char* const kSurfaceMethods[] = {
    "Run",
    "Close",
    "Stop",
    "NewSprite(Image as Picture, X as Integer, Y as Integer) as Sprite",
    "Attach(s as Sprite)",
    "KeyTest(KeyCode as Integer) as Boolean",
    "Scroll(dx as Integer, dy as Integer)",
    "Update",
    "PaintTile(XPos as Integer, YPos as Integer)",
};
// Kept in the order of SurfaceEvent, because the surface test casts the index of each entry to
// that enum to ask for its token.
const char* const kSurfaceEvents[] = {
    "PaintTile(g As Graphics, xpos As Integer, ypos as Integer)",
    "NextFrame()",
    "Collision(s1 as Sprite, s2 as Sprite)",
};

// Lets a null group be compared like any other text. Building a std::string from a null pointer is
// undefined, and comparing the raw pointers would test addresses instead of characters.
std::string Text(const char* s) { return s ? s : "(null)"; }

void ExpectRows(const host::ClassInfo& info, const RowExpectation* rows, size_t count) {
  // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test still
  // runs its remaining checks.
  ASSERT_EQ(info.properties.size(), count);
  for (size_t i = 0; i < count; i++) {
    const PropertyEntry& row = info.properties[i];
    const RowExpectation& want = rows[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(Text(row.group), Text(want.group));
    EXPECT_EQ(Text(row.name), Text(want.name));
    EXPECT_EQ(Text(row.type), Text(want.type));
    EXPECT_EQ(row.flags, want.flags);
    // Comparing two booleans catches both mistakes: a direct accessor where a function is
    // expected, and a function where a direct one is expected.
    EXPECT_EQ(row.getter == DIRECT_ACCESSOR, want.directGetter);
    EXPECT_EQ(row.setter == DIRECT_ACCESSOR, want.directSetter);
    EXPECT_NE(row.getter, nullptr);
    EXPECT_NE(row.setter, nullptr);
    EXPECT_EQ(row.parameter, want.parameter);
    // The OR of the three words is zero only when each of them is zero.
    EXPECT_EQ(row.reserved[0] | row.reserved[1] | row.reserved[2], 0u);
  }
}

void ExpectMethods(const host::ClassInfo& info, const char* const* declarations, size_t count) {
  ASSERT_EQ(info.methods.size(), count);
  for (size_t i = 0; i < count; i++) {
    SCOPED_TRACE(declarations[i]);
    EXPECT_EQ(info.methods[i].declaration, declarations[i]);
    EXPECT_NE(info.methods[i].function, nullptr);
    EXPECT_EQ(info.methods[i].function2, nullptr);
    EXPECT_EQ(info.methods[i].flags, 0u);
  }
}

// Resets the host to the given profile before registering, then runs RegisterClasses as linked
// into this test. That is why the tests can compare what the host received with the addresses of
// the module's own tables and functions.
void Start(const host::Profile& profile = host::Profile()) {
  host::Reset(profile);
  host::StartModule(&RegisterClasses);
}

TEST(Registration, SpriteRecordAndRows) {
  Start();
  const host::ClassInfo* info = host::FindClass("Sprite");
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->isControl);
  // Compares addresses, not contents: the host must hold the module's own record. It is an ASSERT
  // because the next line dereferences the pointer.
  ASSERT_EQ(info->classRecord, &gSpriteClass);
  const ClassDefinitionRecord& record = *info->classRecord;
  EXPECT_EQ(record.version, 9u);
  EXPECT_STREQ(record.name, "Sprite");
  EXPECT_EQ(record.baseName, nullptr);
  EXPECT_EQ(record.dataSize, SIZE(56u, SpriteData));
  EXPECT_EQ(info->dataSize, record.dataSize);
  EXPECT_EQ(record.constructor, reinterpret_cast<void*>(&SpriteConstructor));
  // Registered so that a freed sprite gives its picture back.
  EXPECT_EQ(record.destructor, reinterpret_cast<void*>(&SpriteDestructor));
  EXPECT_EQ(record.propertyCount, 7u);
  EXPECT_EQ(record.methodCount, 1u);
  EXPECT_EQ(record.events, nullptr);
  EXPECT_EQ(record.eventCount, 0u);
  for (uint32_t word : record.more) EXPECT_EQ(word, 0u);
  ExpectRows(*info, kSpriteRows, std::size(kSpriteRows));
  ExpectMethods(*info, kSpriteMethods, std::size(kSpriteMethods));
  EXPECT_EQ(info->methods[0].function, reinterpret_cast<void*>(&SpriteClose));
}

TEST(Registration, SurfaceRecordAndRows) {
  Start();
  const host::ClassInfo* info = host::FindClass("SpriteSurface");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isControl);
  ASSERT_EQ(info->controlRecord, &gSurfaceControl);
  const ControlDefinitionRecord& record = *info->controlRecord;
  EXPECT_EQ(record.version, 9u);
  EXPECT_STREQ(record.name, "SpriteSurface");
  EXPECT_EQ(record.dataSize, SIZE(140u, SpriteSurfaceData));
  EXPECT_EQ(record.unused12, 0u);
  EXPECT_EQ(record.resource1, 188u);
  EXPECT_EQ(record.resource2, 189u);
  EXPECT_EQ(record.defaultWidth, 256u);
  EXPECT_EQ(record.defaultHeight, 192u);
  EXPECT_EQ(record.propertyCount, 11u);
  EXPECT_EQ(record.methodCount, 9u);
  EXPECT_EQ(record.eventCount, 3u);
  for (uint32_t word : record.more) EXPECT_EQ(word, 0u);
  ExpectRows(*info, kSurfaceRows, std::size(kSurfaceRows));
  ExpectMethods(*info, kSurfaceMethods, std::size(kSurfaceMethods));
  EXPECT_EQ(info->methods[1].function, info->methods[2].function);  // Close is Stop

  // Must stop the test on a mismatch, since the loop runs to the host's event count while indexing
  // kSurfaceEvents.
  ASSERT_EQ(info->events.size(), std::size(kSurfaceEvents));
  for (size_t i = 0; i < info->events.size(); i++) {
    EXPECT_EQ(info->events[i].declaration, kSurfaceEvents[i]);
    EXPECT_NE(info->events[i].token, 0u);
    // The module's token for an event must be the one the host holds at the same index, so index 1
    // has to give the token of NextFrame.
    EXPECT_EQ(EventToken(static_cast<SurfaceEvent>(i)), info->events[i].token);
  }
  EXPECT_NE(info->events[0].token, info->events[1].token);
  EXPECT_NE(info->events[1].token, info->events[2].token);

  ASSERT_NE(record.behaviour, nullptr);
  // The position is the slot number: 0 initialise, 2 redraw, 9 open and 10 close.
  const void* const expected[] = {reinterpret_cast<void*>(&SurfaceInitialise),
                                  nullptr,
                                  reinterpret_cast<void*>(&SurfaceRedraw),
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  reinterpret_cast<void*>(&SurfaceOpen),
                                  reinterpret_cast<void*>(&SurfaceClose)};
  // The list above has 11 entries, so slot 9 expects SurfaceOpen, while slots 11 to 27 fall past
  // its end and must be null. The size check also keeps the read inside the array.
  for (size_t slot = 0; slot < 28; slot++) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(record.behaviour->slots[slot], slot < std::size(expected) ? expected[slot] : nullptr);
  }
}

TEST(Registration, SpriteComesFirstWithInterfaceVersion9) {
  Start();
  ASSERT_EQ(host::Classes().size(), 2u);
  EXPECT_EQ(host::Classes()[0].name, "Sprite");
  EXPECT_EQ(host::Classes()[1].name, "SpriteSurface");
  EXPECT_EQ(host::RegisteredInterfaceVersion(), 9);
}

// One host version and the method row size, in bytes, that registration must choose for it.
struct VersionCase {
  bool hasVersion;
  double version;
  int rowSize;
};

// The border is 5.9: that version gets 16-byte rows and 5.89 gets 12-byte ones. A host that offers
// no version is treated like an old one. NaN expects 16, which fits a "less than 5.9" test, as any
// such comparison with NaN is false.
TEST(Registration, MethodRowsFollowTheHostVersion) {
  // In sequence: each registration must undo what the one before chose.
  const VersionCase cases[] = {
      {true, 5.9, 16}, {true, 5.89, 12}, {true, 9.0, 16},  {false, 0.0, 12},
      {true, NAN, 16}, {true, 0.0, 12},  {true, 5.89, 12}, {true, 5.9, 16},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " offered " << c.hasVersion);
    host::Profile profile;
    profile.hasVersion = c.hasVersion;
    profile.version = c.version;
    Start(profile);
    struct {
      const char* name;
      const char* const* declarations;
      size_t count;
      const MethodEntry* rows16;
    } classes[] = {
        {"Sprite", kSpriteMethods, std::size(kSpriteMethods), gSpriteMethods},
        {"SpriteSurface", kSurfaceMethods, std::size(kSurfaceMethods), gSurfaceMethods},
    };
    for (const auto& cls : classes) {
      SCOPED_TRACE(cls.name);
      const host::ClassInfo* info = host::FindClass(cls.name);
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->methodRowSize, c.rowSize);
      ExpectMethods(*info, cls.declarations, cls.count);
      // Classes and controls have different record types, so the methods pointer is taken from
      // whichever one this entry has. It must name the table the host actually read.
      const void* record =
          info->isControl ? info->controlRecord->methods : info->classRecord->methods;
      EXPECT_EQ(record, info->methodTable);
      if (c.rowSize == 16) {
        EXPECT_EQ(info->methodTable, cls.rows16);
        continue;
      }
      // Short rows must live in a table of their own. Rewriting the 16-byte table in place would
      // spoil the next registration, as when 9.0 follows 5.89 in the list.
      EXPECT_NE(info->methodTable, cls.rows16);
      const auto* rows12 = static_cast<const MethodEntry12*>(info->methodTable);
      for (size_t i = 0; i < cls.count; i++) {
        // The short row carries the same function and declaration pointers as the long one.
        EXPECT_EQ(rows12[i].function, cls.rows16[i].function);
        EXPECT_EQ(rows12[i].declaration, cls.rows16[i].declaration);
        EXPECT_STREQ(cls.rows16[i].declaration, cls.declarations[i]);  // left as it was
      }
    }
    // The choice of row size changes the table, never the number of methods in it.
    EXPECT_EQ(gSpriteClass.methodCount, 1u);
    EXPECT_EQ(gSurfaceControl.methodCount, 9u);
  }
}

TEST(Registration, VersionAskedForEachClass) {
  Start();
  EXPECT_EQ(host::ResolveCount("QORAGetKXVersion"), 1);  // bound once, called twice
  host::Profile profile;
  profile.hasVersion = false;
  Start(profile);
  // With no version to bind, a lookup is expected for each of the two classes.
  EXPECT_EQ(host::ResolveCount("QORAGetKXVersion"), 2);  // asked again for the control
}

TEST(Registration, MissingHostFunctionsSkipOnlyTheirPart) {
  const struct {
    const char* missing;
    std::vector<std::string> classes;
    // Stays 9 when only one class is lost; -1 means the host was never told a version.
    int interfaceVersion;
  } cases[] = {
      {"PluginRegisterClass", {"SpriteSurface"}, 9},
      {"PluginRegisterControl", {"Sprite"}, 9},
      {"RegisterPluginVersion", {"Sprite", "SpriteSurface"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    host::Profile profile;
    profile.missing = {c.missing};
    Start(profile);
    std::vector<std::string> names;
    for (const host::ClassInfo& info : host::Classes()) names.push_back(info.name);
    EXPECT_EQ(names, c.classes);
    EXPECT_EQ(host::RegisteredInterfaceVersion(), c.interfaceVersion);
  }
}

TEST(Registration, InstanceDataAtTheHostsOffset) {
  Start();
  // Zero would mean the host had not filled in the offset during registration, and the instance
  // lookups below depend on it.
  ASSERT_NE(gSpriteClass.dataOffset, 0u);
  ASSERT_NE(gSurfaceControl.dataOffset, 0u);
  HostObject sprite = host::NewInstance("Sprite");
  HostObject window = host::NewWindow(64, 64);
  ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
  HostObject surface = host::AddControl(window, "SpriteSurface", 0, 0, 32, 32);
  ASSERT_NE(surface, nullptr);
  // The module's own lookup must land on the very address the host gives for the instance data.
  EXPECT_EQ(static_cast<void*>(SpriteDataOf(sprite)), host::InstanceData(sprite));
  EXPECT_EQ(static_cast<void*>(SurfaceDataOf(surface)), host::InstanceData(surface));
  EXPECT_EQ(SpriteDataOf(nullptr), nullptr);

  // A reference, not a copy, so the handler attached below is visible through it. Only NextFrame
  // gets one, and the lookup for Collision must still give null.
  const SpriteSurfaceData& data = *SurfaceDataOf(surface);
  EXPECT_EQ(FindHandler(data, EventNextFrame), nullptr);
  host::OnNextFrame(surface, [] {});
  EXPECT_NE(FindHandler(data, EventNextFrame), nullptr);
  EXPECT_EQ(FindHandler(data, EventCollision), nullptr);
  host::CloseWindow(window);
  host::Unlock(window);
  host::Unlock(sprite);
  // Checked after the window is closed and both references are given back, so errors made during
  // teardown count as well.
  EXPECT_TRUE(host::LedgerErrors().empty());
}

}  // namespace
