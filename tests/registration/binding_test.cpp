// Host functions bound by name on first use.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/host.h"
#include "module/binding/host_functions.h"
#include "module/engine/records.h"
#include "module/plugin/registration.h"

namespace {

// The profile must be in place before the module registers, because registration already asks the
// host for functions by name.
void Start(const host::Profile& profile) {
  host::Reset(profile);
  host::StartModule(&RegisterClasses);
}

// A host that differs from the default profile in lacking this one function.
host::Profile Without(const std::string& name) {
  host::Profile profile;
  profile.missing = {name};
  return profile;
}

struct MissingCase {
  const char* name;
  // Calls the wrapper; true when it returned its empty value or had no effect.
  std::function<bool()> callGivesNothing;
};

// Each case gets a new host without the one function and calls its wrapper twice. Both calls must
// give nothing, and both must ask the host anew, since a failed lookup is not remembered.
TEST(Binding, MissingFunctionGivesNothingAndIsAskedAgain) {
  const MissingCase cases[] = {
      {"QORAGetKXVersion", [] { return QORAGetKXVersion() == 0.0; }},
      {"QORAinRuntime", [] { return !QORAinRuntime(); }},
      {"GetEventInstance", [] { return GetEventInstance(nullptr, 1) == nullptr; }},
      {"QORAGetControlGraphics", [] { return QORAGetControlGraphics(nullptr) == nullptr; }},
      {"QORAGraphicsDC", [] { return QORAGraphicsDC(nullptr) == nullptr; }},
      {"PluginNewInstance", [] { return PluginNewInstance("Sprite") == nullptr; }},
      {"pluginPictureGraphicsGetter",
       [] { return pluginPictureGraphicsGetter(nullptr) == nullptr; }},
      {"newPicture", [] { return newPicture(8, 8, 32) == nullptr; }},
      {"QORALoadObjectMethod", [] { return QORALoadObjectMethod(nullptr, "FillRect") == nullptr; }},
      {"QORALockObject",
       [] {
         // A new picture has a count of 1; a lock that took effect would make it 2.
         HostObject picture = host::NewPicture(4, 4);
         QORALockObject(picture);
         const bool unchanged = host::RefCount(picture) == 1;
         host::Unlock(picture);
         return unchanged;
       }},
      {"GetControlBounds",
       [] {
         // Four different values, so that a write to any one field shows. They fill top, left,
         // bottom, right in that order.
         HostRect rect = {1, 2, 3, 4};
         GetControlBounds(nullptr, &rect);
         return rect.top == 1 && rect.left == 2 && rect.bottom == 3 && rect.right == 4;
       }},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Without(c.name));
    // Registration may have asked for the name already, as it does for QORAGetKXVersion, so the
    // calls are counted from here.
    const int asked = host::ResolveCount(c.name);
    EXPECT_TRUE(c.callGivesNothing());
    EXPECT_TRUE(c.callGivesNothing());
    EXPECT_EQ(host::ResolveCount(c.name), asked + 2);
  }
}

TEST(Binding, FoundFunctionIsAskedOnce) {
  Start(host::Profile());
  // Zero shows that registration does not ask for this one, so the single lookup below belongs to
  // the first call.
  EXPECT_EQ(host::ResolveCount("QORAinRuntime"), 0);
  EXPECT_TRUE(QORAinRuntime());
  EXPECT_TRUE(QORAinRuntime());
  EXPECT_EQ(host::ResolveCount("QORAinRuntime"), 1);
}

TEST(Binding, NewHostForgetsOldBindings) {
  Start(host::Profile());
  ASSERT_TRUE(QORAinRuntime());
  // The first host's function was found and kept. If that binding outlived the reset, the wrapper
  // would still return true here.
  Start(Without("QORAinRuntime"));
  EXPECT_FALSE(QORAinRuntime());
}

}  // namespace
