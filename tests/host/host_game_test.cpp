// The games a program holds: registered by name, found in any case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/game.h"

namespace {

// Two separate functions let the lookups tell which registration a name leads to.
void SetUpOne(host::Game&) {}
void SetUpOther(host::Game&) {}

TEST(Games, FoundByNameInAnyCaseOnceEach) {
  EXPECT_TRUE(host::RegisterGame("Pinball Test", &SetUpOne));
  EXPECT_TRUE(host::RegisterGame("Racer Test", &SetUpOther));
  // Offers the other function, so the lookup below also shows that the refused call did not
  // replace the first.
  EXPECT_FALSE(host::RegisterGame("pinball test", &SetUpOther)) << "the name is taken";
  EXPECT_FALSE(host::RegisterGame("Nothing Test", nullptr));
  EXPECT_EQ(host::FindGame("PINBALL TEST"), &SetUpOne);
  EXPECT_EQ(host::FindGame("racer test"), &SetUpOther);
  EXPECT_EQ(host::FindGame("Nothing Test"), nullptr);
  // Checks for a superset, so other games registered in the same program don't matter.
  EXPECT_THAT(host::GameNames(), testing::IsSupersetOf({"Pinball Test", "Racer Test"}));
  EXPECT_THAT(host::GameNames(), testing::Not(testing::Contains("Nothing Test")));
}

}  // namespace
