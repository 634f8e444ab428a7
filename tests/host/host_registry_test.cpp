// The host's resolver, its reading of registration records and the loading
// of the module file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "host/host.h"
#include "tests/host/fake_plugin.h"

namespace {

using ::testing::HasSubstr;

// The way a module gets into the host is checked here, in three stages: functions are looked up by
// name, the records a module registers are read into ClassInfo, and the real module file is
// loaded. A host::Profile passed to Reset decides which functions are answered and what version
// and mode are reported, so it must be set before the module starts. The registration tests
// compare what the host read with the fake's own records, since the host also writes offsets and
// tokens back into them. The list below holds the names that the resolver must answer; a name
// added to it that the host doesn't know makes the first test fail.
const char* const kHostFunctions[] = {
    "RegisterPluginVersion",
    "PluginRegisterClass",
    "PluginRegisterControl",
    "QORAGetKXVersion",
    "QORAinRuntime",
    "QORALockObject",
    "QORAUnlockObject",
    "lockPictureDescription",
    "unlockPictureDescription",
    "drawPicturePrimitive",
    "GetEventInstance",
    "GetControlBounds",
    "QORAGetControlGraphics",
    "QORAGraphicsDC",
    "PluginNewInstance",
    "ctlPosSetter",
    "pluginPictureGraphicsGetter",
    "newPicture",
    "QORALoadObjectMethod",
    "QORASetPropValueInt",
};

// Sets the two version fields and leaves the rest of the profile at its defaults. When hasVersion
// is false the number is still stored, which lets a test show that it is then ignored.
host::Profile Version(bool hasVersion, double version) {
  host::Profile profile;
  profile.hasVersion = hasVersion;
  profile.version = version;
  return profile;
}

// Leaves out one name per round. That name alone must come back null, so withholding a function
// can't take a neighbour with it.
TEST(Resolver, AnswersEveryFunctionExceptThoseLeftOut) {
  for (const char* left : kHostFunctions) {
    SCOPED_TRACE(left);
    host::Profile profile;
    profile.missing = {left};
    host::Reset(profile);
    std::set<void*> distinct;
    for (const char* name : kHostFunctions) {
      void* fn = host::Resolve(name);
      EXPECT_EQ(fn == nullptr, name == std::string(left)) << name;
      if (fn) distinct.insert(fn);
    }
    // The set holds addresses, so 19 entries for the 20 names less one prove that no two names
    // share a function.
    EXPECT_EQ(distinct.size(), std::size(kHostFunctions) - 1);
    // A longer name that begins with a known one must not match, nor one that differs in case.
    EXPECT_EQ(host::Resolve("QORAGetKXVersion2"), nullptr);
    EXPECT_EQ(host::Resolve("qoraLockObject"), nullptr);  // names are exact
  }
}

// A request counts whether or not it is answered: the withheld newPicture and the unknown name are
// counted like the rest. A name that wasn't asked for reads 0, and Reset clears the counts.
TEST(Resolver, CountsEveryRequestByName) {
  host::Profile profile;
  profile.missing = {"newPicture"};
  host::Reset(profile);
  host::Resolve("newPicture");
  host::Resolve("newPicture");
  host::Resolve("QORAinRuntime");
  host::Resolve("NoSuchFunction");
  EXPECT_EQ(host::ResolveCount("newPicture"), 2);
  EXPECT_EQ(host::ResolveCount("QORAinRuntime"), 1);
  EXPECT_EQ(host::ResolveCount("NoSuchFunction"), 1);
  EXPECT_EQ(host::ResolveCount("QORALockObject"), 0);
  host::Reset(profile);
  EXPECT_EQ(host::ResolveCount("newPicture"), 0);
}

TEST(Resolver, ProfileGivesModeAndVersion) {
  host::Profile profile = Version(true, 5.89);
  profile.runtime = false;
  host::Reset(profile);
  EXPECT_EQ(reinterpret_cast<QORAinRuntimeFn>(host::Resolve("QORAinRuntime"))(), 0);
  // The exact comparison of doubles holds because the number from the profile is to be handed back
  // without any arithmetic.
  EXPECT_EQ(reinterpret_cast<QORAGetKXVersionFn>(host::Resolve("QORAGetKXVersion"))(), 5.89);
  host::Reset(Version(false, 9.0));
  EXPECT_EQ(reinterpret_cast<QORAinRuntimeFn>(host::Resolve("QORAinRuntime"))(), 1);
  // Without a version the function itself is missing, although the profile carries 9.0. The line
  // above it shows that runtime mode is the default.
  EXPECT_EQ(host::Resolve("QORAGetKXVersion"), nullptr);
}

// A reported version and the size in bytes that one method row must then have.
struct RowCase {
  bool hasVersion;
  double version;
  int rowSize;
};

// Method rows are 16 bytes from version 5.9 on, and 12 below it or when no version is offered. NAN
// pins down how the comparison is written: it is false against any number, so a test for "below
// 5.9" gives 16 where a test for "at least 5.9" would give 12.
TEST(Registration, ReadsMethodRowsOfTheSizeTheVersionImplies) {
  const RowCase cases[] = {
      {true, 9.0, 16}, {true, 5.9, 16}, {true, 5.89, 12}, {false, 9.0, 12}, {true, NAN, 16},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hasVersion << " " << c.version);
    host::Reset(Version(c.hasVersion, c.version));
    host::StartModule(&FakeMain);
    EXPECT_EQ(host::RegisteredInterfaceVersion(), 9);
    const host::ClassInfo* probe = host::FindClass("Probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->methodRowSize, c.rowSize);
    EXPECT_EQ(probe->methodTable, gProbeClass.methods);
    ASSERT_EQ(probe->methods.size(), gProbeClass.methodCount);
    // Null here means that the table has 12-byte rows, and sends the loop to the MethodEntry12
    // branch. Reading the table with the wrong row type would go astray from the second row on.
    const MethodEntry* rows =
        reinterpret_cast<const MethodEntry*>(c.rowSize == 16 ? gProbeClass.methods : nullptr);
    for (size_t i = 0; i < probe->methods.size(); i++) {
      const host::MethodInfo& m = probe->methods[i];
      if (rows) {
        EXPECT_EQ(m.function, rows[i].function);
        EXPECT_EQ(m.declaration, rows[i].declaration);
      } else {
        const MethodEntry12* old = static_cast<const MethodEntry12*>(gProbeClass.methods);
        EXPECT_EQ(m.function, old[i].function);
        EXPECT_EQ(m.declaration, old[i].declaration);
      }
      // Expected empty for both layouts, so a short row must not pick up bytes of the row after
      // it.
      EXPECT_EQ(m.function2, nullptr);
      EXPECT_EQ(m.flags, 0u);
    }
    // Calls go through the rows as read.
    HostObject instance = host::NewInstance("Probe");
    // 1*1 + 2*2 + 3*3 + 4*4 = 30. The right answer shows that the function pointer and declaration
    // came from the same row.
    EXPECT_EQ(host::Call(instance, "Sum", {1, 2, 3, 4}).i, 30);
    host::Unlock(instance);
    EXPECT_EQ(host::FindClass("Gadget")->methodRowSize, c.rowSize);
    EXPECT_THAT(host::LedgerErrors(), testing::IsEmpty());
  }
}

TEST(Registration, WritesDataOffsetsAndDistinctTokens) {
  // Kept outside the loop on purpose: tokens must differ between the two rounds as well, so one
  // kept from before a Reset can't match a new event.
  std::set<uint32_t> tokens;
  for (int round = 0; round < 2; round++) {
    host::Reset();
    host::StartModule(&FakeMain);
    const std::vector<host::ClassInfo>& classes = host::Classes();
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].name, "Probe");
    EXPECT_FALSE(classes[0].isControl);
    EXPECT_EQ(classes[0].classRecord, &gProbeClass);
    EXPECT_EQ(classes[1].name, "Gadget");
    EXPECT_TRUE(classes[1].isControl);
    EXPECT_EQ(classes[1].controlRecord, &gGadgetControl);
    EXPECT_NE(gProbeClass.dataOffset, 0u);
    // The host chooses the offset and writes it into the module's record; its own copy must agree,
    // since both sides find the instance data by it.
    EXPECT_EQ(classes[0].dataOffset, gProbeClass.dataOffset);
    EXPECT_EQ(classes[1].dataOffset, gGadgetControl.dataOffset);
    EXPECT_EQ(classes[0].dataSize, sizeof(ProbeData));
    ASSERT_EQ(classes[0].properties.size(), gProbeClass.propertyCount);
    EXPECT_STREQ(classes[0].properties[3].name, "Triple");
    EXPECT_EQ(classes[0].properties[3].parameter, 3);
    ASSERT_EQ(classes[1].events.size(), gGadgetControl.eventCount);
    for (size_t i = 0; i < classes[1].events.size(); i++) {
      const host::EventInfo& e = classes[1].events[i];
      EXPECT_EQ(e.declaration, gGadgetControl.events[i].declaration);
      EXPECT_EQ(e.token, gGadgetControl.events[i].token);
      EXPECT_NE(e.token, 0u);
      EXPECT_TRUE(tokens.insert(e.token).second) << "token " << e.token << " given twice";
    }
  }
  EXPECT_THAT(host::LedgerErrors(), testing::IsEmpty());
}

TEST(Registration, SecondRegistrationOfANameIsReported) {
  host::Reset();
  host::StartModule(&FakeMain);
  // Started again without a Reset, the module registers both names a second time. That gives two
  // entries, one per class, and the list stays at two classes.
  host::StartModule(&FakeMain);
  EXPECT_EQ(host::Classes().size(), 2u);
  std::vector<std::string> errors = host::LedgerErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], HasSubstr("Probe registered twice"));
}

// A module that can't get a register function has to go on without it. The class still registers,
// the interface version stays at -1, and the missing functions themselves cause no entry.
TEST(Registration, WithheldRegisterFunctionsRegisterNothing) {
  host::Profile profile;
  profile.missing = {"PluginRegisterControl", "RegisterPluginVersion"};
  host::Reset(profile);
  host::StartModule(&FakeMain);
  ASSERT_EQ(host::Classes().size(), 1u);
  EXPECT_EQ(host::Classes()[0].name, "Probe");
  EXPECT_EQ(host::RegisteredInterfaceVersion(), -1);
  // The single ledger entry comes from this call, which asks for a control that was not
  // registered.
  EXPECT_EQ(host::AddControl(host::NewWindow(8, 8), "Gadget", 0, 0, 4, 4), nullptr);
  EXPECT_EQ(host::LedgerErrors().size(), 1u);
}

TEST(Module, LoadsTheModuleFileAndRegistersBothClasses) {
  host::Reset();
  // A failed load returns false and leaves neither an entry nor a state that hinders the load
  // after it.
  EXPECT_FALSE(host::LoadModule(host::ModulePath() + ".missing"));
  ASSERT_TRUE(host::LoadModule(host::ModulePath())) << host::ModulePath();
  EXPECT_EQ(host::RegisteredInterfaceVersion(), 9);
  const std::vector<host::ClassInfo>& classes = host::Classes();
  ASSERT_EQ(classes.size(), 2u);
  // These are the classes of the module file, not of the fake, so their names and method counts
  // change with that module.
  EXPECT_EQ(classes[0].name, "Sprite");
  EXPECT_EQ(classes[1].name, "SpriteSurface");
  EXPECT_NE(classes[0].dataOffset, 0u);
  EXPECT_EQ(classes[0].methods.size(), 1u);
  EXPECT_EQ(classes[1].methods.size(), 9u);
  EXPECT_THAT(host::LedgerErrors(), testing::IsEmpty());
}

}  // namespace
