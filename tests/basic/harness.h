// What the interpreter's tests share: one host with the plug-in loaded, and
// scripts loaded and played in it with their errors collected.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basic/basic.h"
#include "host/game.h"
#include "host/host.h"

namespace basic_test {

class ScriptTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Loads the script; null with its messages in errors.
  // LoadPicture looks in folder, from the top of the source tree.
  std::unique_ptr<basic::Script> Load(const std::string& source,
                                      const std::string& name = "test.bas",
                                      const std::string& folder = "");
  // Starts a loaded script: window, controls, handlers, Main_Open.
  bool Start(basic::Script& script);
  void End();

  std::string errors;                  // load-time messages
  std::vector<std::string> runErrors;  // run-time messages
  host::Game game;
  std::unique_ptr<basic::Script> script;
  size_t ledgerBefore = 0;
  int liveBefore = 0;
};

std::string ReadSource(const std::string& path);  // from the source tree

}  // namespace basic_test
