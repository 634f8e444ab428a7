// Property and method handles: a use through a handle found once does what
// the same use by name does, and each misuse of a handle is recorded in the
// ledger with no effect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/host/fake_plugin.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The switches go back to their defaults before the module starts, so FakeMain never runs with
// those of an earlier test. Handles found before this call are void after it, because Reset ends
// the session they belong to.
void Start() {
  gFake = FakeSwitches();
  host::Reset();
  host::StartModule(&FakeMain);
}

// Script access to Probe instances, by name or through handles.
struct Access {
  // Chooses the route for every use made through this object, so one test body can run both ways
  // unchanged.
  bool handles;
  host::Value Get(HostObject o, const char* name) const {
    // The handle is looked up anew for each use, so lookup and use are both exercised. The class
    // is fixed, so these helpers suit instances of Probe alone.
    return handles ? host::Get(o, host::FindProperty("Probe", name)) : host::Get(o, name);
  }
  void Set(HostObject o, const char* name, host::Value v) const {
    if (handles)
      host::Set(o, host::FindProperty("Probe", name), v);
    else
      host::Set(o, name, v);
  }
  host::Value Call(HostObject o, const char* name, std::vector<host::Value> args = {}) const {
    return handles ? host::Call(o, host::FindMethod("Probe", name), args)
                   : host::Call(o, name, args);
  }
};

// What a use leaves behind, without the addresses that differ between runs.
struct Outcome {
  host::Value::Kind kind;
  int32_t i;
  std::string object;  // what the value refers to
  int32_t number;
  uint8_t flag;
  std::string field;  // what the probe's picture field refers to
  // Shows a reference that one route takes or drops and the other does not, even when both return
  // the same value.
  int pictureRefs;
  // Whole texts are compared, so both routes must word an error alike and refer to the objects in
  // it in the same way.
  std::vector<std::string> errors;
};

// A field added to Outcome must be added here and to the printer below, or a difference in it
// would pass unnoticed.
bool operator==(const Outcome& a, const Outcome& b) {
  return a.kind == b.kind && a.i == b.i && a.object == b.object && a.number == b.number &&
         a.flag == b.flag && a.field == b.field && a.pictureRefs == b.pictureRefs &&
         a.errors == b.errors;
}

// GoogleTest uses this to show both outcomes when they differ. The flag is converted to int
// because a uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "kind " << o.kind << " i " << o.i << " object " << o.object << " number " << o.number
      << " flag " << int(o.flag) << " field " << o.field << " refs " << o.pictureRefs << " errors "
      << testing::PrintToString(o.errors);
  return out;
}

// Describes an object by its role, since addresses change from one run to the next. The order
// matters: null and the picture are settled first, and ProbeOf is applied only to something that
// has instance data.
std::string Refers(HostObject o, HostObject picture) {
  if (!o) return "null";
  if (o == picture) return "the picture";
  if (host::InstanceData(o)) return "a Probe numbered " + std::to_string(ProbeOf(o)->number);
  return "something else";
}

struct UseCase {
  const char* name;
  std::function<host::Value(const Access&, HostObject probe, HostObject picture)> use;
};

// Runs one use in a session of its own, so the run by name and the run through handles start from
// the same state and neither sees the other's changes.
Outcome Observe(const UseCase& c, bool handles) {
  Start();
  HostObject picture = host::NewPicture(2, 2);
  HostObject probe = host::NewInstance("Probe");
  host::Value v = c.use(Access{handles}, probe, picture);
  const ProbeData* data = ProbeOf(probe);
  // The values are in the order of Outcome's fields and must be kept so. The object is described
  // only when the result is of kind Object; otherwise that field stays empty.
  return {v.kind,
          v.i,
          v.kind == host::Value::Object ? Refers(v.o, picture) : "",
          data->number,
          data->flag,
          Refers(data->picture, picture),
          host::RefCount(picture),
          host::LedgerErrors()};
}

TEST(Handles, DoWhatTheSameUseByNameDoes) {
  using host::Value;
  const UseCase cases[] = {
      {"direct Integer",
       [](const Access& a, HostObject p, HostObject) {
         // Written as Number and read as number, so both routes must ignore case.
         a.Set(p, "Number", 5);
         return a.Get(p, "number");
       }},
      {"accessor Integer",
       [](const Access& a, HostObject p, HostObject) {
         // Triple goes through the plug-in's accessors: 12 is stored as number 4 and read back as
         // 12, so the outcome compares both the field and the value returned.
         a.Set(p, "Triple", 12);
         return a.Get(p, "Triple");
       }},
      {"direct Boolean",
       [](const Access& a, HostObject p, HostObject) {
         a.Set(p, "Flag", 7);
         return a.Get(p, "Flag");
       }},
      {"Boolean byte left unset",
       [](const Access& a, HostObject p, HostObject) {
         // A byte that is neither 0 nor 1 is put directly into the data to show how each route
         // reads a malformed Boolean.
         ProbeOf(p)->flag = 2;
         return a.Get(p, "Flag");
       }},
      {"direct Picture holds a reference",
       [](const Access& a, HostObject p, HostObject picture) {
         a.Set(p, "Picture", picture);
         return a.Get(p, "Picture");
       }},
      {"Picture setter called",
       [](const Access& a, HostObject p, HostObject picture) {
         a.Set(p, "Image", picture);
         return a.Get(p, "Image");
       }},
      {"value of the wrong kind",
       [](const Access& a, HostObject p, HostObject picture) {
         // The refused write has no result of its own, so an empty Value is returned, and the
         // number, the reference count and the ledger are what is compared.
         a.Set(p, "Number", picture);
         return Value();
       }},
      {"unknown property",
       [](const Access& a, HostObject p, HostObject) {
         // Both the write and the read go wrong, so each run leaves errors from two operations,
         // and their order counts too.
         a.Set(p, "Colour", 1);
         return a.Get(p, "Colour");
       }},
      {"four arguments",
       [](const Access& a, HostObject p, HostObject) {
         return a.Call(p, "Sum", {1, 10, 100, 1000});
       }},
      {"Boolean result",
       [](const Access& a, HostObject p, HostObject) { return a.Call(p, "IsBig", {101}); }},
      {"no arguments, no result",
       [](const Access& a, HostObject p, HostObject) { return a.Call(p, "touch"); }},
      {"object argument and result",
       [](const Access& a, HostObject p, HostObject picture) {
         // The result is a new Probe, which Refers turns into "a Probe numbered 9", and the
         // picture's count shows the reference the new Probe took.
         return a.Call(p, "Spawn", {picture, 9});
       }},
      {"too few arguments",
       [](const Access& a, HostObject p, HostObject) {
         return a.Call(p, "Sum", {1, 2});
       }},
      {"number for an object",
       [](const Access& a, HostObject p, HostObject) { return a.Call(p, "Hold", {5}); }},
      {"unknown method",
       [](const Access& a, HostObject p, HostObject) { return a.Call(p, "Nothing"); }},
  };
  for (const UseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The two runs are compared with each other and not with a fixed answer, so this shows that
    // the routes agree, not that the shared result is right.
    Outcome byName = Observe(c, false);
    EXPECT_EQ(Observe(c, true), byName);
  }
}

TEST(Handles, FoundOnceServeEveryInstanceOfTheClass) {
  Start();
  HostObject a = host::NewInstance("Probe"), b = host::NewInstance("Probe");
  // One handle is found through an instance and the other through the class name, both in altered
  // case. Either must work on an instance that had no part in finding it.
  host::Property triple = host::FindProperty(a, "TRIPLE");
  host::Method touch = host::FindMethod("probe", "Touch");
  ASSERT_THAT(triple.problem, IsEmpty());
  ASSERT_THAT(touch.problem, IsEmpty());
  // 30 and 60 are stored as 10 and 20. Touch adds one to b alone, giving 21, so Triple reads 63
  // there and still 30 on a.
  host::Set(a, triple, 30);
  host::Set(b, triple, 60);
  host::Call(b, touch);
  EXPECT_EQ(host::Get(a, triple).i, 30);
  EXPECT_EQ(host::Get(b, triple).i, 63);
  EXPECT_EQ(ProbeOf(a)->number, 10);
  EXPECT_EQ(ProbeOf(b)->number, 21);
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());
}

struct MisuseCase {
  const char* name;
  std::function<void(HostObject probe, HostObject gadget)> act;
  const char* expected;
};

TEST(Handles, MisuseIsRecordedAndHasNoEffect) {
  const MisuseCase cases[] = {
      {"freed instance",
       [](HostObject, HostObject) {
         HostObject freed = host::NewInstance("Probe");
         host::Unlock(freed);
         host::Set(freed, host::FindProperty("Probe", "Number"), 1);
       },
       "used after it was freed"},
      {"accessor on a freed instance",
       [](HostObject, HostObject) {
         HostObject freed = host::NewInstance("Probe");
         host::Unlock(freed);
         // An accessor runs plug-in code, so the host has to refuse before calling it, or the code
         // would run on the data of a freed instance.
         host::Set(freed, host::FindProperty("Probe", "Triple"), 3);
       },
       "used after it was freed"},
      {"accessor on an instance of another class",
       [](HostObject, HostObject gadget) {
         host::Get(gadget, host::FindProperty("Probe", "Triple"));
       },
       "Triple of Probe used on"},
      {"null instance",
       [](HostObject, HostObject) { host::Call(nullptr, host::FindMethod("Probe", "Touch")); },
       "null instance"},
      {"instance of another class",
       [](HostObject probe, HostObject gadget) {
         // Gadget has a flag of its own, so a write through Probe's handle must be stopped by its
         // class. The loop checks that the gadget's flag is still 0.
         host::Set(gadget, host::FindProperty(probe, "Flag"), host::Value::Bool(true));
       },
       "Flag of Probe used on"},
      {"method on another class",
       [](HostObject, HostObject gadget) {
         host::Call(gadget, host::FindMethod("Probe", "Touch"));
       },
       "Touch of Probe used on"},
      {"unknown property read",
       [](HostObject probe, HostObject) {
         host::Get(probe, host::FindProperty("Probe", "Colour"));
       },
       "Get: Probe has no property Colour"},
      {"unknown property written",
       [](HostObject probe, HostObject) {
         host::Set(probe, host::FindProperty(probe, "Colour"), 1);
       },
       "Set: Probe has no property Colour"},
      {"unknown method",
       [](HostObject probe, HostObject) { host::Call(probe, host::FindMethod(probe, "Fly")); },
       "Call: Probe has no method Fly"},
      {"unknown class",
       [](HostObject probe, HostObject) {
         // The class lookup fails while the handle is being found, but the entry is made when Set
         // uses the handle.
         host::Set(probe, host::FindProperty("Nope", "Number"), 1);
       },
       "no class named Nope"},
      {"handle found before Reset",
       [](HostObject, HostObject) {
         // Start ends the session in which the handle was found, and the same class is then
         // registered again, so a matching class name is not enough. It also ends the life of the
         // loop's probe and gadget, which is why the loop asks whether the probe is alive.
         host::Property number = host::FindProperty("Probe", "Number");
         Start();
         host::Set(host::NewInstance("Probe"), number, 1);
       },
       "found before Reset"},
      {"looked up on a freed instance",
       [](HostObject, HostObject) {
         HostObject freed = host::NewInstance("Probe");
         host::Unlock(freed);
         // Here the lookup itself is recorded, since the instance it was given is already freed.
         // An unknown name, by contrast, is recorded only when the handle is used.
         host::FindMethod(freed, "Touch");
       },
       "FindMethod: #"},
  };
  for (const MisuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    HostObject probe = host::NewInstance("Probe");
    HostObject gadget = host::NewInstance("Gadget");
    // Given a known value, so that the check after the act can tell whether anything was written
    // there.
    GadgetOf(gadget)->flag = 0;
    c.act(probe, gadget);
    std::vector<std::string> errors = host::LedgerErrors();
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    EXPECT_THAT(errors[0], HasSubstr(c.expected));
    // Nothing reached the instances of the session.
    if (host::IsAlive(probe)) {
      // A newly constructed Probe has number 7, so any other value means that the refused use got
      // through.
      EXPECT_EQ(ProbeOf(probe)->number, 7);
      EXPECT_EQ(GadgetOf(gadget)->flag, 0);
    }
  }
}

TEST(Handles, EveryUseOfAHandleWithAProblemIsRecorded) {
  Start();
  HostObject probe = host::NewInstance("Probe");
  host::Method fly = host::FindMethod("Probe", "Fly");
  EXPECT_THAT(host::LedgerErrors(), IsEmpty());  // finding records nothing
  // The same handle used twice gives two entries: a problem is not silenced after its first
  // report.
  host::Call(probe, fly);
  host::Call(probe, fly);
  EXPECT_THAT(host::LedgerErrors(),
              ::testing::ElementsAre(HasSubstr("no method Fly"), HasSubstr("no method Fly")));
}

// The parts of a registered declaration, as both the host and the
// interpreter read them; type names keep their case.
TEST(Declarations, SplitIntoNameParameterTypesAndResult) {
  struct Case {
    const char* text;
    const char* name;
    std::vector<std::string> parameterTypes;
    const char* resultType;
    bool valid;
  };
  // Invalid declarations still yield their name. A parameter without a type keeps its place as an
  // empty string, so the count of arguments stays right, and one without a name still yields its
  // type. A list that is never closed gives no parameters at all.
  const Case cases[] = {
      {"Move(x as Integer, who As sprite) as Boolean",
       "Move",
       {"Integer", "sprite"},
       "Boolean",
       true},
      {" Count  AS Integer ", "Count", {}, "Integer", true},
      {"Stop", "Stop", {}, "", true},
      {"Stop( )", "Stop", {}, "", true},
      {"Open(x as Integer", "Open", {}, "", false},
      {"Tail() and more", "Tail", {}, "", false},
      {"Bare() as ", "Bare", {}, "", false},
      {"Untyped(x)", "Untyped", {""}, "", false},
      {"Unnamed(x as Integer, as Integer)", "Unnamed", {"Integer", "Integer"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host::Declaration d = host::ParseDeclaration(c.text);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.parameterTypes, c.parameterTypes);
    EXPECT_EQ(d.resultType, c.resultType);
    EXPECT_EQ(d.valid, c.valid);
  }
}

}  // namespace
