// The machine that runs a resolved program: a stack of typed slots, one
// frame per call, and a loop over the code that looks up no name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "basic/internal.h"
#include "host/keys.h"

namespace basic {

struct Array;
struct Slot {
  union {
    int32_t i;  // Integer and Boolean
    double d;
    HostObject o;
    Array* a;
  };
  std::string s;
  Slot() : d(0) {}
};
struct Array {
  std::vector<Slot> items;
  int32_t columns = 0;  // of a two-dimensional array; 0 for one dimension
  Type type = Type::Integer;
};

class Machine {
 public:
  explicit Machine(const Program& program);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs a function with the host's values as its arguments; false when a
  // run-time error stopped it (the error was reported).
  bool Invoke(int function, const host::Value* args = nullptr, int count = 0);
  // A Function of no parameters that gives a String; empty after an error.
  std::string InvokeString(int function);
  // Gives a module variable an object the script does not own (a control).
  void SetGlobalObject(int slot, HostObject object) { globals_[slot].o = object; }
  // Releases what the module variables hold.
  void ReleaseGlobals();

  // Where the script is now: "file:line (in A, called from B at line n)";
  // empty when it is not running.
  std::string Where() const;
  void SetErrorHandler(std::function<void(const std::string&)> handler) {
    onError_ = std::move(handler);
  }
  void SetPrintHandler(std::function<void(const std::string&)> handler) {
    onPrint_ = std::move(handler);
  }
  // Backward jumps and calls that may still run; every run-time error
  // once it is spent. Unlimited unless set.
  void SetBudget(int64_t steps) { budget_ = steps; }
  bool Running() const { return !frames_.empty(); }
  // Whether a player is at the keyboard, for Player().
  void SetPlayer(bool player) { player_ = player; }
  // Lets go of the keys HoldKey pressed, if it pressed any.
  void ReleaseKeys();
  int Errors() const { return errors_; }

 private:
  struct Frame {
    int function;
    const int32_t* returnTo;  // in the caller's code
    Slot* base;
  };
  struct Layout {
    std::vector<int> released;  // objects owned and arrays, dropped at return
    std::vector<int> strings;
  };

  bool Execute(size_t entry);
  bool Enter(int function, Slot* base, const int32_t* returnTo);
  void Leave(const Frame& frame);
  void Release(Slot& slot, Hold hold);
  void Fault(const std::string& message);
  Array* ArrayAt(int32_t address, Slot* base);

  const Program& p_;
  std::vector<Slot> stack_, globals_;
  std::vector<Frame> frames_;
  std::vector<Layout> layouts_;
  Slot* top_;                    // the first free slot, for a call from the host
  const int32_t* ip_ = nullptr;  // the operation under way, while the host runs
  std::function<void(const std::string&)> onError_, onPrint_;
  int64_t budget_ = INT64_MAX;
  uint32_t random_ = 0;
  int errors_ = 0;
  int32_t player_ = 0;
  std::vector<Key> held_;  // the keys HoldKey holds down
};

}  // namespace basic
