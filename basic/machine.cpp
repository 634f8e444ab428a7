// The run loop. Operations are typed by the compiler, so the loop tests no
// type; names were resolved at load, so it looks none up. A run-time error
// unwinds the frames of the host's call that led to it and returns to the
// host, which goes on with the game.
#include "basic/machine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "basic/pictures.h"
#include "host/game.h"
#include "platform/win32_api.h"

namespace basic {

namespace {

// Executes compiled code on one shared stack of Slots, where a function's parameters and locals
// lie directly below its operands. Invoke places the host's arguments at top_, Enter checks the
// room and pushes a Frame, and Execute runs until that frame has returned or failed; calls between
// script functions stay inside the same Execute. The host may call back into Invoke while an
// operation runs, so ip_ and top_ are stored before such calls and restored afterwards. Object
// references are counted with Lock and Unlock, and the hold tables say which slots own one that
// Leave or ReleaseGlobals must give back.
constexpr size_t kStackSlots = 1 << 15;
constexpr size_t kDeepestCall = 2000;
// Room for the operands of the deepest expression the parser admits.
constexpr size_t kExpressionRoom = 8192;
constexpr int64_t kLargestArray = 1 << 20;
constexpr size_t kLongestString = 1 << 16;

uint32_t Seeded(int32_t seed) {
  // The generator in Rnd can't leave a state of 0, so the one seed that would give it is mapped to
  // 1.
  uint32_t state = static_cast<uint32_t>(seed) ^ 0x9E3779B9u;
  return state ? state : 1;
}

std::string DoubleText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char text[64];
  // to_chars writes the shortest text that reads back as the same value, such as "0.1", and adds
  // no terminator, hence the explicit end.
  auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// The number at the start of the text, as Val reads it: 0 when there is none.
double TextValue(const std::string& s) {
  size_t k = s.find_first_not_of(" \t");
  if (k == std::string::npos) return 0;
  const char* from = s.c_str() + k;
  const char* to = s.c_str() + s.size();
  bool negative = false;
  // from_chars takes no leading '+', so the sign is read here and applied at the end: " -12abc"
  // gives -12.
  if (*from == '+' || *from == '-') negative = *from++ == '-';
  double v = 0;
  auto result = std::from_chars(from, to, v, std::chars_format::general);
  // A number beyond the range of a Double, such as "1e999", also counts as 0.
  if (result.ec != std::errc()) return 0;
  return negative ? -v : v;
}

// Both limits are exact as Doubles, and NaN fails both comparisons, so a value that passes can be
// cast.
bool FitsInteger(double v) { return v >= -2147483648.0 && v <= 2147483647.0; }

}  // namespace

Machine::Machine(const Program& program)
    : p_(program), stack_(kStackSlots), globals_(program.globalTypes.size()) {
  // top_, and each Frame's base, point into stack_, so it must keep its size for the life of the
  // machine.
  top_ = stack_.data();
  frames_.reserve(64);
  random_ = Seeded(0);
  for (const Function& f : p_.functions) {
    // Lists the slots that need work on entry and exit once per function, so that Enter and Leave
    // need not look through whole frames on each call.
    Layout layout;
    for (int k = 0; k < f.frame; k++) {
      if (f.slotHolds[k] != Hold::None) layout.released.push_back(k);
      if (f.slotTypes[k] == Type::String) layout.strings.push_back(k);
    }
    layouts_.push_back(layout);
  }
}

Machine::~Machine() { ReleaseGlobals(); }

void Machine::ReleaseKeys() {
  // With no key held the host is not called; otherwise it receives the now empty list.
  if (held_.empty()) return;
  held_.clear();
  host::PressKeys(held_);
}

void Machine::ReleaseGlobals() {
  // Release clears the slots it frees, so a second run, as from the destructor, finds nothing left
  // to free.
  for (size_t k = 0; k < globals_.size(); k++) Release(globals_[k], p_.globalHolds[k]);
}

void Machine::Release(Slot& slot, Hold hold) {
  if (hold == Hold::Object) {
    if (slot.o) host::Unlock(slot.o);
    slot.o = nullptr;
  } else if (hold == Hold::Array && slot.a) {
    Array* a = slot.a;
    // Cleared before the elements are unlocked, so that a handler run by a freed object finds no
    // array here instead of one being taken apart.
    slot.a = nullptr;
    if (IsObject(a->type))
      for (Slot& item : a->items)
        if (item.o) host::Unlock(item.o);
    delete a;
  }
}

std::string Machine::Where() const {
  if (frames_.empty() || !ip_) return "";
  const int32_t* code = p_.code.data();
  std::string where = p_.file + ":" + std::to_string(p_.LineAt(static_cast<int>(ip_ - code)));
  std::string chain;
  for (size_t k = frames_.size(); k-- > 0;) {
    chain += (k + 1 == frames_.size() ? "in " : ", called from ") +
             p_.functions[frames_[k].function].name;
    // returnTo is already past the call, so one is taken off to land inside it and find its line.
    if (k + 1 < frames_.size() && frames_[k + 1].returnTo)
      chain += " at line " +
               std::to_string(p_.LineAt(static_cast<int>(frames_[k + 1].returnTo - code) - 1));
  }
  return where + " (" + chain + ")";
}

void Machine::Fault(const std::string& message) {
  errors_++;
  std::string where = Where();
  // Splits the position from the call chain to put the message between them: "file:12: run-time
  // error: division by zero (in A)".
  size_t paren = where.find(" (");
  std::string text = where.substr(0, paren) + ": run-time error: " + message +
                     (paren == std::string::npos ? "" : where.substr(paren));
  if (onError_) onError_(text);
}

// Makes room for a call whose arguments already lie at base. On failure the error is reported but
// no frame is pushed, so Leave won't run and the caller must release the arguments itself.
bool Machine::Enter(int function, Slot* base, const int32_t* returnTo) {
  const Function& f = p_.functions[function];
  // Checking for the frame plus kExpressionRoom here is what lets Execute push operands without
  // testing the stack's end.
  if (frames_.size() >= kDeepestCall ||
      base + f.frame + kExpressionRoom > stack_.data() + stack_.size()) {
    Fault("out of stack space: calls nested too deeply");
    return false;
  }
  // Parameters are skipped because they hold the arguments. Integers, Doubles and references share
  // storage, so a zero d also clears a reference left by an earlier call, which Leave would
  // otherwise release.
  for (int k = f.params; k < f.frame; k++) base[k].d = 0;
  for (int k : layouts_[function].strings)
    if (k >= f.params) base[k].s.clear();
  frames_.push_back({function, returnTo, base});
  return true;
}

// Releases what the frame owns but leaves it on frames_; the caller pops it.
void Machine::Leave(const Frame& frame) {
  const Function& f = p_.functions[frame.function];
  for (int k : layouts_[frame.function].released) Release(frame.base[k], f.slotHolds[k]);
}

bool Machine::Invoke(int function, const host::Value* args, int count) {
  const Function& f = p_.functions[function];
  // Both are restored at the end, since this may be a handler called by the host in the middle of
  // an outer Execute.
  Slot* saved = top_;
  const int32_t* savedIp = ip_;
  Slot* base = top_;
  for (int k = 0; k < count && k < f.params; k++) {
    base[k].d = 0;
    if (args[k].kind == host::Value::Object) {
      base[k].o = args[k].o;
      // A parameter that owns its reference is released by Leave, so it needs a lock of its own;
      // others borrow the host's.
      if (f.paramOwns[k] && args[k].o) host::Lock(args[k].o);
    } else {
      base[k].i = args[k].i;
    }
  }
  bool ok = false;
  // Taken before Enter pushes its frame. Execute stops when the depth is back at this number, so a
  // nested call ends with its own frame and doesn't run on into the outer script.
  size_t entry = frames_.size();
  if (Enter(function, base, nullptr)) {
    ok = Execute(entry);
  } else {
    // No frame exists for Leave to clean up, so the locks taken above are undone here.
    for (int k = 0; k < count && k < f.params; k++)
      if (f.paramOwns[k]) Release(base[k], Hold::Object);
  }
  top_ = saved;
  ip_ = savedIp;
  return ok;
}

// Return puts the result at the base of the frame, which is top_ as it was before the call, so it
// can still be read there afterwards. A failed call gives an empty text.
std::string Machine::InvokeString(int function) {
  Slot* base = top_;
  if (!Invoke(function)) return "";
  return base[0].s;
}

// The operations. Operands follow their operation in the code.
bool Machine::Execute(size_t entry) {
  const int32_t* const code = p_.code.data();
  const double* const doubles = p_.doubles.data();
  Slot* const g = globals_.data();
  // bp is the base of the running frame and sp the first free slot above its operands, so sp[-1]
  // is the top operand.
  Slot* bp = frames_.back().base;
  Slot* sp = bp + p_.functions[frames_.back().function].frame;
  const int32_t* ip = code + p_.functions[frames_.back().function].entry;
  std::string message;

#define FAIL(text)  \
  do {              \
    message = text; \
    goto fail;      \
  } while (0)
// Before the host runs: where the script is, and the free stack for a
// handler that the host calls meanwhile.
#define SYNC() (ip_ = ip - 1, top_ = sp)

  for (;;) {
    switch (*ip++) {
      case PushI:
        sp->i = *ip++;
        sp++;
        break;
      case PushD:
        sp->d = doubles[*ip++];
        sp++;
        break;
      case PushS:
        sp->s = p_.strings[*ip++];
        sp++;
        break;
      case PushNothing:
        sp->o = nullptr;
        sp++;
        break;
      case LoadLI:
        sp->i = bp[*ip++].i;
        sp++;
        break;
      case LoadLD:
        sp->d = bp[*ip++].d;
        sp++;
        break;
      case LoadLS:
        sp->s = bp[*ip++].s;
        sp++;
        break;
      // The reference is borrowed: no lock is taken, and the variable remains the owner.
      case LoadLO:
        sp->o = bp[*ip++].o;
        sp++;
        break;
      case LoadGI:
        sp->i = g[*ip++].i;
        sp++;
        break;
      case LoadGD:
        sp->d = g[*ip++].d;
        sp++;
        break;
      case LoadGS:
        sp->s = g[*ip++].s;
        sp++;
        break;
      case LoadGO:
        sp->o = g[*ip++].o;
        sp++;
        break;
      case StoreLI:
        bp[*ip++].i = (--sp)->i;
        break;
      case StoreLD:
        bp[*ip++].d = (--sp)->d;
        break;
      // Swapping avoids copying the text; the old text stays in the popped slot until a later push
      // overwrites it.
      case StoreLS:
        bp[*ip++].s.swap((--sp)->s);
        break;
      case StoreGI:
        g[*ip++].i = (--sp)->i;
        break;
      case StoreGD:
        g[*ip++].d = (--sp)->d;
        break;
      case StoreGS:
        g[*ip++].s.swap((--sp)->s);
        break;
      case StoreLO:
      case StoreGO: {
        top_ = sp;  // an object freed may run a handler, above the stack in use
        Slot& to = ip[-1] == StoreLO ? bp[*ip] : g[*ip];
        ip++;
        HostObject value = (--sp)->o, old = to.o;
        // The new object is locked before the old one is unlocked, or assigning a variable to
        // itself could free its object. The slot is updated in between, so a handler already sees
        // the new value.
        if (value) host::Lock(value);
        to.o = value;
        if (old) host::Unlock(old);
        break;
      }
      // The operand brings its own reference, which moves into the variable, so no lock is taken.
      case StoreLOwn:
      case StoreGOwn: {
        top_ = sp;  // an object freed may run a handler, above the stack in use
        Slot& to = ip[-1] == StoreLOwn ? bp[*ip] : g[*ip];
        ip++;
        HostObject old = to.o;
        to.o = (--sp)->o;
        if (old) host::Unlock(old);
        break;
      }
      // The local slot takes over the operand's reference while the value stays on the stack as a
      // borrowed one, for the operations that still use it.
      case Keep: {
        top_ = sp;  // an object freed may run a handler, above the stack in use
        Slot& to = bp[*ip++];
        HostObject old = to.o;
        to.o = sp[-1].o;
        if (old) host::Unlock(old);
        break;
      }
      case LockArg: {
        // The operand counts down from the top of the stack: 1 is the topmost value.
        HostObject o = sp[-*ip++].o;
        if (o) host::Lock(o);
        break;
      }
      case Pop:
        sp--;
        break;
      case PopOwn:
        top_ = sp;  // an object freed may run a handler, above the stack in use
        sp--;
        if (sp->o) host::Unlock(sp->o);
        break;
      case DimArray: {
        int32_t address = *ip++;
        Type type = static_cast<Type>(*ip++);
        int dims = *ip++;
        // Widened before adding 1, so an upper bound of 2147483647 can't overflow. A bound of 9
        // gives 10 elements, 0 to 9.
        int64_t rows = static_cast<int64_t>(sp[-dims].i) + 1,
                columns = dims == 2 ? static_cast<int64_t>(sp[-1].i) + 1 : 1;
        sp -= dims;
        if (rows < 1 || columns < 1) FAIL("an array's upper bound must be 0 or more");
        if (rows * columns > kLargestArray)
          FAIL("an array holds at most " + std::to_string(kLargestArray) + " elements");
        Slot& slot = address >= 0 ? bp[address] : g[-1 - address];
        // A repeated Dim frees the old array and the references in it before the new one takes its
        // place.
        Release(slot, Hold::Array);
        Array* a = new Array;
        a->items.resize(static_cast<size_t>(rows * columns));
        a->columns = dims == 2 ? static_cast<int32_t>(columns) : 0;
        a->type = type;
        slot.a = a;
        break;
      }
      // A one-dimensional array of Integers or objects read, or of Integers
      // written, at an index in range: the loops of games, done here alone.
      // Everything else, and every fault, takes the general way below.
      case ElementI:
      case ElementO:
      case SetElementI: {
        const bool set = ip[-1] == SetElementI;
        // ip is only peeked at here, so that the general way can still read the same address and
        // dimension count. An address of 0 or more is a local; a negative one is a global, -1
        // being global 0.
        Array* a = ip[1] != 1 ? nullptr : ip[0] >= 0 ? bp[ip[0]].a : g[-1 - ip[0]].a;
        Slot* index = set ? sp - 2 : sp - 1;
        // The cast turns a negative index into a huge one, -1 into 4294967295, so one comparison
        // covers both ends of the range.
        if (!a || static_cast<uint32_t>(index->i) >= a->items.size()) goto element;
        Slot& item = a->items[static_cast<uint32_t>(index->i)];
        if (set)
          item.i = sp[-1].i;
        else if (ip[-1] == ElementI)
          index->i = item.i;
        else
          index->o = item.o;
        // A read has replaced its index by the result, so the stack keeps its height; a write
        // drops both index and value.
        sp = set ? index : sp;
        ip += 2;
        break;
      }
      case ElementD:
      case ElementS:
      case SetElementD:
      case SetElementS:
      case SetElementO:
      case SetElementOwn: {
      element:
        int32_t op = ip[-1], address = *ip++, dims = *ip++;
        top_ = sp;
        // Depends on the order of the operations: the SetElement ones must come after the reads.
        bool set = op >= SetElementI;
        Slot* indices = sp - dims - (set ? 1 : 0);
        Array* a = address >= 0 ? bp[address].a : g[-1 - address].a;
        if (!a) FAIL("the array is used before its Dim");
        int64_t at;
        if (dims == 1) {
          int64_t size = static_cast<int64_t>(a->items.size());
          at = indices[0].i;
          if (at < 0 || at >= size)
            FAIL("index " + std::to_string(at) + " is out of range 0 to " +
                 std::to_string(size - 1));
        } else {
          // Two indices need an array made with two bounds, whose columns is at least 1; with one
          // bound columns is 0.
          int64_t columns = a->columns, rows = static_cast<int64_t>(a->items.size()) / columns;
          int64_t r = indices[0].i, c = indices[1].i;
          if (r < 0 || r >= rows || c < 0 || c >= columns)
            FAIL("index (" + std::to_string(r) + ", " + std::to_string(c) +
                 ") is out of range (0 to " + std::to_string(rows - 1) + ", 0 to " +
                 std::to_string(columns - 1) + ")");
          // Rows are stored one after another: with bounds 2 and 3 there are 4 columns, so element
          // (1, 2) is at 1 * 4 + 2 = 6.
          at = r * columns + c;
        }
        Slot& item = a->items[static_cast<size_t>(at)];
        switch (op) {
          case ElementI:
            indices->i = item.i;
            break;
          case ElementD:
            indices->d = item.d;
            break;
          case ElementS:
            indices->s = item.s;
            break;
          case ElementO:
            indices->o = item.o;
            break;
          case SetElementI:
            item.i = sp[-1].i;
            break;
          case SetElementD:
            item.d = sp[-1].d;
            break;
          case SetElementS:
            item.s.swap(sp[-1].s);
            break;
          default: {
            HostObject value = sp[-1].o, old = item.o;
            // SetElementOwn skips the lock because its value already carries a reference for the
            // array to keep.
            if (op == SetElementO && value) host::Lock(value);
            item.o = value;
            if (old) host::Unlock(old);
          }
        }
        // A read leaves its result in the slot of the first index; a write leaves nothing.
        sp = set ? indices : indices + 1;
        break;
      }
      case AddI:
        // Signed overflow is undefined in C++, so the builtin does the sum and reports whether it
        // fitted.
        if (__builtin_add_overflow(sp[-2].i, sp[-1].i, &sp[-2].i))
          FAIL("overflow: the sum is beyond the Integer range");
        sp--;
        break;
      case SubI:
        if (__builtin_sub_overflow(sp[-2].i, sp[-1].i, &sp[-2].i))
          FAIL("overflow: the difference is beyond the Integer range");
        sp--;
        break;
      case MulI:
        if (__builtin_mul_overflow(sp[-2].i, sp[-1].i, &sp[-2].i))
          FAIL("overflow: the product is beyond the Integer range");
        sp--;
        break;
      case IDivI:
        if (sp[-1].i == 0) FAIL("division by zero");
        // The one quotient that doesn't fit, 2147483648; the plain division would be undefined and
        // can trap.
        if (sp[-1].i == -1 && sp[-2].i == INT32_MIN)
          FAIL("overflow: the quotient is beyond the Integer range");
        sp[-2].i /= sp[-1].i;
        sp--;
        break;
      case ModI:
        if (sp[-1].i == 0) FAIL("division by zero (Mod 0)");
        // Anything Mod -1 is 0, and the shortcut avoids INT32_MIN % -1, which is undefined like
        // the division. Otherwise the sign follows the left operand: -7 Mod 3 is -1.
        sp[-2].i = sp[-1].i == -1 ? 0 : sp[-2].i % sp[-1].i;
        sp--;
        break;
      case NegI:
        if (sp[-1].i == INT32_MIN) FAIL("overflow: -(-2147483648) is beyond the Integer range");
        sp[-1].i = -sp[-1].i;
        break;
      case AddD:
        sp[-2].d += sp[-1].d;
        sp--;
        break;
      case SubD:
        sp[-2].d -= sp[-1].d;
        sp--;
        break;
      case MulD:
        sp[-2].d *= sp[-1].d;
        sp--;
        break;
      case DivD:
        if (sp[-1].d == 0) FAIL("division by zero");
        sp[-2].d /= sp[-1].d;
        sp--;
        break;
      case NegD:
        sp[-1].d = -sp[-1].d;
        break;
      case ToDouble:
        sp[-1].d = sp[-1].i;
        break;
      case Concat:
        if (sp[-2].s.size() + sp[-1].s.size() > kLongestString)
          FAIL("a String holds at most " + std::to_string(kLongestString) + " characters");
        sp[-2].s += sp[-1].s;
        sp--;
        break;
// The result replaces the left operand as an Integer, 0 or 1 for the comparisons, whatever field
// was compared. AndI, OrI and XorI use the same shape to combine bits.
#define COMPARE(name, field, op)             \
  case name:                                 \
    sp[-2].i = sp[-2].field op sp[-1].field; \
    sp--;                                    \
    break;
        // clang-format off
        COMPARE(EqI, i, ==)
        COMPARE(NeI, i, !=)
        COMPARE(LtI, i, <)
        COMPARE(LeI, i, <=)
        COMPARE(GtI, i, >)
        COMPARE(GeI, i, >=)
        COMPARE(EqD, d, ==)
        COMPARE(NeD, d, !=)
        COMPARE(LtD, d, <)
        COMPARE(LeD, d, <=)
        COMPARE(GtD, d, >)
        COMPARE(GeD, d, >=)
        COMPARE(EqS, s, ==)
        COMPARE(NeS, s, !=)
        COMPARE(LtS, s, <)
        COMPARE(LeS, s, <=)
        COMPARE(GtS, s, >)
        COMPARE(GeS, s, >=)
        COMPARE(EqO, o, ==)
        COMPARE(NeO, o, !=)
        COMPARE(AndI, i, &)
        COMPARE(OrI, i, |)
        COMPARE(XorI, i, ^)
        // clang-format on
#undef COMPARE
      case NotI:
        sp[-1].i = ~sp[-1].i;
        break;
      case NotB:
        // Flips the lowest bit only, so a Boolean must be exactly 0 or 1 on the stack.
        sp[-1].i ^= 1;
        break;
      case Jump:
        ip = code + *ip;
        break;
      case JumpBack:
        // Backward jumps, loop steps and calls each spend one unit. Straight code needs no count,
        // since it ends by itself.
        if (--budget_ < 0) FAIL("the statement budget is spent");
        ip = code + *ip;
        break;
      case JumpFalse:
        ip = (--sp)->i ? ip + 1 : code + *ip;
        break;
      case JumpTrue:
        ip = (--sp)->i ? code + *ip : ip + 1;
        break;
      case ForEnterI:
      case ForNextI: {
        // One body serves both operations. The four operands are the variable's address, the frame
        // slots of limit and step, and the jump target.
        bool next = ip[-1] == ForNextI;
        int32_t address = ip[0];
        Slot& var = address >= 0 ? bp[address] : g[-1 - address];
        int32_t limit = bp[ip[1]].i, step = bp[ip[2]].i;
        int64_t value = var.i;
        if (next) {
          if (--budget_ < 0) FAIL("the statement budget is spent");
          // Added in 64 bits, so a loop up to 2147483647 ends when the next value no longer fits,
          // and the variable keeps its last value.
          value += step;
          if (!FitsInteger(static_cast<double>(value))) {
            ip += 4;
            break;
          }
          var.i = static_cast<int32_t>(value);
        }
        bool runs = step >= 0 ? value <= limit : value >= limit;
        // Entering jumps when the body must not run, and stepping jumps when it must run again.
        // For 1 To 3, entry falls into the body, the steps to 2 and 3 jump back, and the step to 4
        // falls out, leaving 4 in the variable.
        if (runs == next)
          ip = code + ip[3];
        else
          ip += 4;
        break;
      }
      case ForEnterD:
      case ForNextD: {
        bool next = ip[-1] == ForNextD;
        int32_t address = ip[0];
        Slot& var = address >= 0 ? bp[address] : g[-1 - address];
        double limit = bp[ip[1]].d, step = bp[ip[2]].d;
        if (next) {
          if (--budget_ < 0) FAIL("the statement budget is spent");
          // The step is added each time, so rounding builds up: 0 To 1 Step 0.1 reaches
          // 0.9999999999999999 after ten steps and runs the body 11 times.
          var.d += step;
        }
        bool runs = step >= 0 ? var.d <= limit : var.d >= limit;
        if (runs == next)
          ip = code + ip[3];
        else
          ip += 4;
        break;
      }
      case CallFunction: {
        int function = *ip++, params = *ip++;
        if (--budget_ < 0) FAIL("the statement budget is spent");
        // The arguments already on the stack become the callee's first slots without being copied.
        Slot* base = sp - params;
        // Steps back over the two operands to the call itself, so that an error in Enter names the
        // calling line.
        ip_ = ip - 3;
        if (!Enter(function, base, ip)) {
          for (int k = 0; k < params; k++)
            if (p_.functions[function].paramOwns[k]) Release(base[k], Hold::Object);
          // Enter has already reported the error; going to fail would report it twice.
          goto unwind;
        }
        const Function& f = p_.functions[function];
        bp = base;
        sp = bp + f.frame;
        ip = code + f.entry;
        break;
      }
      case Return:
      case ReturnValue: {
        top_ = sp;
        // A copy, because it is still read after the frame has been popped.
        Frame frame = frames_.back();
        const Function& f = p_.functions[frame.function];
        Slot result;
        if (ip[-1] == ReturnValue) {
          Slot& r = frame.base[f.resultSlot];
          // The result is taken out before Leave releases the frame's slots, and clearing r.d
          // keeps Leave from unlocking a returned object.
          result.d = r.d;
          result.s.swap(r.s);
          r.d = 0;  // the reference passes to the caller
        }
        Leave(frame);
        frames_.pop_back();
        sp = frame.base;
        if (ip[-1] == ReturnValue) {
          // The result lands where the arguments began, so they vanish from the caller's stack in
          // the same move.
          sp->d = result.d;
          sp->s.swap(result.s);
          sp++;
        }
        if (frames_.size() == entry) return true;
        ip = frame.returnTo;
        bp = frames_.back().base;
        break;
      }
      case GetProperty: {
        const host::Property& property = p_.properties[*ip++];
        int line = *ip++;
        if (!sp[-1].o) FAIL("Nothing has no " + property.name + ": the object is Nothing");
        SYNC();
        host::Value v = host::Get(sp[-1].o, property, p_.file.c_str(), line);
        if (property.type == host::Value::Object)
          sp[-1].o = v.o;
        else
          sp[-1].i = v.i;
        break;
      }
      case SetProperty: {
        const host::Property& property = p_.properties[*ip++];
        int line = *ip++;
        if (!sp[-2].o) FAIL("Nothing has no " + property.name + ": the object is Nothing");
        SYNC();
        // Integers and Booleans share the field i, so the declared type of the property decides
        // which kind of value the host gets.
        host::Value v = property.type == host::Value::Object    ? host::Value(sp[-1].o)
                        : property.type == host::Value::Boolean ? host::Value::Bool(sp[-1].i != 0)
                                                                : host::Value(sp[-1].i);
        host::Set(sp[-2].o, property, v, p_.file.c_str(), line);
        sp -= 2;
        break;
      }
      case CallMethod: {
        const host::Method& method = p_.methods[*ip++];
        int count = *ip++, line = *ip++;
        // The object lies below its arguments; object[1] is the first argument, and any result
        // later replaces the object.
        Slot* object = sp - count - 1;
        if (!object->o) FAIL("Nothing has no " + method.name + ": the object is Nothing");
        std::vector<host::Value> args(static_cast<size_t>(count));
        for (int k = 0; k < count; k++) {
          host::Value::Kind kind = method.parameters[k];
          args[k] = kind == host::Value::Object    ? host::Value(object[1 + k].o)
                    : kind == host::Value::Boolean ? host::Value::Bool(object[1 + k].i != 0)
                                                   : host::Value(object[1 + k].i);
        }
        SYNC();
        host::Value v = host::Call(object->o, method, std::move(args), p_.file.c_str(), line);
        sp = object;
        if (method.hasResult) {
          if (method.result == host::Value::Object)
            sp->o = v.o;
          else
            sp->i = v.i;
          sp++;
        }
        break;
      }
      case HostOp: {
        SYNC();
        if (!RunHostMember(static_cast<HostMember>(*ip++), sp, message)) goto fail;
        break;
      }
      case NewPicture: {
        HostObject picture = MakePicture(sp[-2].i, sp[-1].i, message);
        if (!picture) goto fail;
        sp--;
        sp[-1].o = picture;
        break;
      }
      case NewSprite:
        sp->o = host::NewInstance("Sprite");
        sp++;
        break;
      case LoadPicture:
        SYNC();
        sp[-1].o = ReadPicture(p_.folder, sp[-1].s);
        break;
      case AbsI:
        // Its positive counterpart, 2147483648, has no Integer.
        if (sp[-1].i == INT32_MIN) FAIL("overflow: Abs(-2147483648) is beyond the Integer range");
        sp[-1].i = sp[-1].i < 0 ? -sp[-1].i : sp[-1].i;
        break;
      case AbsD:
        sp[-1].d = std::fabs(sp[-1].d);
        break;
      case MinI:
        sp[-2].i = std::min(sp[-2].i, sp[-1].i);
        sp--;
        break;
      case MaxI:
        sp[-2].i = std::max(sp[-2].i, sp[-1].i);
        sp--;
        break;
      case MinD:
        sp[-2].d = std::min(sp[-2].d, sp[-1].d);
        sp--;
        break;
      case MaxD:
        sp[-2].d = std::max(sp[-2].d, sp[-1].d);
        sp--;
        break;
      case Sqr:
        if (sp[-1].d < 0) FAIL("Sqr of a negative number");
        sp[-1].d = std::sqrt(sp[-1].d);
        break;
      case Sin:
        sp[-1].d = std::sin(sp[-1].d);
        break;
      case Cos:
        sp[-1].d = std::cos(sp[-1].d);
        break;
      case Floor:
      case Round:
      case CInt: {
        // Floor goes down, so -2.5 gives -3; Round and CInt take halves away from zero, so 2.5
        // gives 3. The range is tested after rounding, so 2147483647.4 still fits.
        double v = ip[-1] == Floor ? std::floor(sp[-1].d) : std::round(sp[-1].d);
        if (!FitsInteger(v))
          FAIL("overflow: " + DoubleText(sp[-1].d) + " is beyond the Integer range");
        sp[-1].i = static_cast<int32_t>(v);
        break;
      }
      case Rnd:
        // xorshift32: the same numbers on every target.
        random_ ^= random_ << 13;
        random_ ^= random_ >> 17;
        random_ ^= random_ << 5;
        // The upper 24 bits divided by 2 to the 24th give a number from 0 up to, but not
        // including, 1.
        sp->d = (random_ >> 8) / 16777216.0;
        sp++;
        break;
      case Player:
        sp->i = player_;
        sp++;
        break;
      case HoldKey: {
        sp -= 2;
        const Key key = Key(sp[0].i);
        // held_ keeps each key once, so pressing a held key again or releasing a free one changes
        // nothing. The host gets the whole list each time.
        auto at = std::find(held_.begin(), held_.end(), key);
        if (sp[1].i && at == held_.end()) held_.push_back(key);
        if (!sp[1].i && at != held_.end()) held_.erase(at);
        host::PressKeys(held_);
        break;
      }
      case TextWidth:
        sp--;
        sp[-1].i = host::MeasureText(sp[-1].s, sp[0].i).width;
        break;
      case TextHeight:
      case TextAscent: {
        host::TextMetrics m = host::MeasureText("", sp[-1].i);
        sp[-1].i = ip[-1] == TextHeight ? m.height : m.ascent;
        break;
      }
      case TickCount:
        // The unsigned millisecond count turns negative as an Integer after about 24.9 days.
        sp->i = static_cast<int32_t>(GetTickCount());
        sp++;
        break;
      case Randomize:
        random_ = Seeded((--sp)->i);
        break;
      case Len:
        sp[-1].i = static_cast<int32_t>(sp[-1].s.size());
        break;
      case Mid2:
      case Mid3: {
        bool three = ip[-1] == Mid3;
        Slot* s = sp - (three ? 3 : 2);
        // Without a length, INT32_MAX means the rest of the text, as substr stops at the end.
        // Mid("hello", 2, 3) becomes substr(1, 3), "ell".
        int64_t start = s[1].i, length = three ? s[2].i : INT32_MAX;
        if (start < 1) FAIL("Mid's start must be 1 or more, not " + std::to_string(start));
        if (length < 0) FAIL("Mid's length must be 0 or more, not " + std::to_string(length));
        // substr throws for a start beyond the end, so such a start gives an empty text here.
        if (static_cast<size_t>(start - 1) >= s->s.size())
          s->s.clear();
        else
          s->s = s->s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
        sp = s + 1;
        break;
      }
      case Chr: {
        int32_t c = sp[-1].i;
        if (c < 0 || c > 255) FAIL("Chr takes a code of 0 to 255, not " + std::to_string(c));
        sp[-1].s.assign(1, static_cast<char>(c));
        break;
      }
      case Rgb: {
        Slot* s = sp - 3;
        for (int k = 0; k < 3; k++)
          if (s[k].i < 0 || s[k].i > 255)
            FAIL("RGB takes parts of 0 to 255, not " + std::to_string(s[k].i));
        // The range check keeps the parts from running into each other: 255, 128, 0 gives 16711680
        // + 32768 + 0 = 16744448.
        s->i = s[0].i << 16 | s[1].i << 8 | s[2].i;
        sp = s + 1;
        break;
      }
      case StrI:
        sp[-1].s = std::to_string(sp[-1].i);
        break;
      case StrD:
        sp[-1].s = DoubleText(sp[-1].d);
        break;
      case StrB:
        sp[-1].s = sp[-1].i ? "True" : "False";
        break;
      case Print:
        sp--;
        SYNC();
        if (onPrint_) onPrint_(sp->s);
        break;
      case ValS:
        sp[-1].d = TextValue(sp[-1].s);
        break;
      default:
        // Operations and operands share one array of numbers, so a case that steps over too few or
        // too many operands can end up here.
        FAIL("bad operation " + std::to_string(ip[-1]));
    }
  }
#undef FAIL
#undef SYNC

fail:
  // ip may already be past some operands; one back is still inside the failing operation, which is
  // enough to find its line.
  ip_ = ip - 1;
  Fault(message);
unwind:
  // Stops at entry: the frames below belong to an outer Execute, which is still running them.
  while (frames_.size() > entry) {
    Leave(frames_.back());
    frames_.pop_back();
  }
  return false;
}

}  // namespace basic
