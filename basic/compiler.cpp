// The syntax tree to the resolved program: names to slots, members of the
// plug-in's classes to the host's handles, handlers to the events the
// plug-in declared, every expression typed. Each mistake is reported with
// its position and compilation goes on, so that one load reports them all.
#include <algorithm>
#include <cmath>
#include <map>

#include "basic/internal.h"
#include "basic/keys.h"

namespace basic {

// Turns a parsed module into a Program: a flat array of integer code with tables of doubles,
// strings, functions, controls, properties and methods that the code refers to by index.
// Declarations are collected first, then the module's initialisers and the procedure bodies are
// compiled, and last the handlers are matched to the controls' events. Expressions emit stack code
// and return a Val, which tells the caller the type left on the stack and whether an object there
// carries its own reference. Mistakes go to the shared Diagnostics, and the Error type passes
// quietly through later checks so that one mistake is seldom reported twice.
int Program::LineAt(int pc) const {
  int line = 0;
  for (const auto& entry : lines) {
    if (entry.first > pc) break;
    line = entry.second;
  }
  return line;
}

namespace {

// A declaration the plug-in registered, in the script's types.
struct Signature {
  std::string name;
  std::vector<Type> params;
  Type result = Type::Void;
  bool valid = true;
};

// A parameter or result type that TypeNamed does not know makes the signature invalid, but the
// name is still filled in, since suggestions use it. A declaration without a result type keeps
// Void, which marks a method that gives no value.
Signature SignatureOf(const std::string& declaration) {
  host::Declaration d = host::ParseDeclaration(declaration);
  Signature s;
  s.name = d.name;
  s.valid = d.valid;
  for (const std::string& type : d.parameterTypes) {
    s.params.push_back(TypeNamed(type));
    if (s.params.back() == Type::Error) s.valid = false;
  }
  if (!d.resultType.empty()) {
    s.result = TypeNamed(d.resultType);
    if (s.result == Type::Error) s.valid = false;
  }
  return s;
}

// "an Integer", "a Sprite".
std::string WithArticle(Type t) {
  return std::string(t == Type::Integer ? "an " : "a ") + TypeName(t);
}

// Only exactly one takes the singular: 1 gives "1 argument", while 0 and 2 give "0 arguments" and
// "2 arguments".
std::string Plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// A constant's value.
struct Constant {
  // The type says which field counts: i for Integer and Boolean, d for Double, s for String. Error
  // means that folding failed and the message has already been given.
  Type type = Type::Error;
  int32_t i = 0;
  double d = 0;
  std::string s;
};

// What a declared name stands for while compiling. A constant has no slot and lives only in value;
// anything else has a slot, counted among the module's variables when global is set and within the
// function's frame otherwise.
struct Var {
  Type type = Type::Error;
  int slot = -1;
  bool global = false;
  bool isArray = false;
  int dims = 0;
  bool isConst = false;
  bool readOnly = false;  // a control
  Constant value;
};

// What compiling an expression left on the stack.
struct Val {
  Type type = Type::Error;
  bool owned = false;  // an object that carries a reference of its own
};

// The least and most number of arguments, both inclusive, as CheckCount tests them.
struct Builtin {
  const char* name;
  int least, most;
};
// The spelling here is the one shown in messages and suggestions; lookups compare in lower case.
// Each entry needs its own branch in CallBuiltin, because a name that matches none of them there
// is compiled as LoadPicture.
const Builtin kBuiltins[] = {
    {"Abs", 1, 1},        {"Min", 2, 2},       {"Max", 2, 2},         {"Sqr", 1, 1},
    {"Sin", 1, 1},        {"Cos", 1, 1},       {"Floor", 1, 1},       {"Round", 1, 1},
    {"Rnd", 0, 0},        {"Randomize", 1, 1}, {"Len", 1, 1},         {"Mid", 2, 3},
    {"Chr", 1, 1},        {"RGB", 3, 3},       {"CInt", 1, 1},        {"CDbl", 1, 1},
    {"Str", 1, 1},        {"Val", 1, 1},       {"LoadPicture", 1, 1}, {"TickCount", 0, 0},
    {"Player", 0, 0},     {"HoldKey", 2, 2},   {"TextWidth", 2, 2},   {"TextHeight", 1, 1},
    {"TextAscent", 1, 1}, {"Print", 1, 1},
};
// The argument must already be in lower case, since only the table's side is lowered here. Null
// means that no built-in has the name, and Call then reports it.
const Builtin* FindBuiltin(const std::string& lower) {
  for (const Builtin& b : kBuiltins)
    if (lower == Lower(b.name)) return &b;
  return nullptr;
}

// One loop being compiled. The exits are positions of jump operands whose target is not known
// until the loop's end; EndLoop fills them in.
struct LoopInfo {
  std::string kind;  // "for", "while", "do"
  std::vector<int> exits;
};

class Compiler {
 public:
  Compiler(const Module& m, Diagnostics& d, Program& p) : m_(m), d_(d), p_(p) {}

  // The order matters. Controls are declared before the module's variables, so they take the
  // lowest global slots. All names and procedure signatures exist before any body is compiled, so
  // a body may use what is declared further down. BindHandlers comes last and needs the controls
  // and procedures of the earlier steps.
  void Run() {
    DeclareWindow();
    DeclareGlobals();
    DeclareProcs();
    CompileModuleInit();
    for (size_t k = 0; k < m_.procs.size(); k++) CompileProc(static_cast<int>(k));
    BindHandlers();
  }

 private:
  // Code.
  int Pc() const { return static_cast<int>(p_.code.size()); }
  void Emit(int32_t op) { p_.code.push_back(op); }
  // Operands follow their opcode as plain words in the same array, so the number of words emitted
  // must agree with what the opcode reads.
  void Emit(int32_t op, int32_t a) { Emit(op), Emit(a); }
  void Emit(int32_t op, int32_t a, int32_t b) { Emit(op, a), Emit(b); }
  // Emits a jump with a placeholder target of 0 and returns the position of that operand, not of
  // the opcode. Patch must be called on it later, or the jump would go to the start of the code.
  int EmitJump(int32_t op) {
    Emit(op, 0);
    return Pc() - 1;
  }
  // Jump targets are absolute positions in the code. This one becomes the next instruction to be
  // emitted, so call it exactly when the code stands where the jump should land.
  void Patch(int at) { p_.code[at] = Pc(); }
  // Adds an entry only when the line changes, so several statements on one line share an entry. If
  // the last statement emitted no code, its entry is still at the current position and is
  // overwritten. This keeps the positions strictly ascending, as LineAt needs.
  void MarkLine(Location at) {
    if (!p_.lines.empty() && p_.lines.back().first == Pc()) {
      p_.lines.back().second = at.line;
    } else if (p_.lines.empty() || p_.lines.back().second != at.line) {
      p_.lines.push_back({Pc(), at.line});
    }
  }
  // Doubles do not fit in a code word, so the code carries an index into this table. Equal values
  // are not merged, unlike in StringIndex.
  int DoubleIndex(double v) {
    p_.doubles.push_back(v);
    return static_cast<int>(p_.doubles.size()) - 1;
  }
  // Equal strings share one entry. The comparison is exact, so "Ab" and "ab" get two entries.
  int StringIndex(const std::string& s) {
    for (size_t k = 0; k < p_.strings.size(); k++)
      if (p_.strings[k] == s) return static_cast<int>(k);
    p_.strings.push_back(s);
    return static_cast<int>(p_.strings.size()) - 1;
  }

  void Error(Location at, const std::string& message) { d_.Error(at, message); }

  // Declarations.
  int32_t ConstantInteger(Expr* e, const char* what) {
    Constant c = Fold(e);
    if (c.type == Type::Integer) return c.i;
    if (c.type != Type::Error) Error(e->at, std::string(what) + " must be a constant Integer");
    return 0;
  }

  // A script without a window is left as it is. A control that fails a check is skipped and the
  // rest are still examined, so one load reports the mistakes of several controls.
  void DeclareWindow() {
    const WindowDecl& w = m_.window;
    if (!w.present) return;
    p_.hasWindow = true;
    p_.windowName = w.text;
    p_.windowWidth = ConstantInteger(w.width, "the window's width");
    p_.windowHeight = ConstantInteger(w.height, "the window's height");
    if (p_.windowWidth <= 0 || p_.windowHeight <= 0 || p_.windowWidth > 8192 ||
        p_.windowHeight > 8192)
      Error(w.at, "the window's size must be 1 to 8192 pixels each way");
    for (const ControlDecl& c : w.controls) {
      const host::ClassInfo* cls = host::FindClass(c.className);
      if (!cls || !cls->isControl) {
        std::vector<std::string> names;
        for (const host::ClassInfo& k : host::Classes())
          if (k.isControl) names.push_back(k.name);
        std::string close = Closest(c.className, names);
        Error(c.classAt, "no control class named " + c.className +
                             (close.empty() ? "" : "; did you mean " + close + "?"));
        continue;
      }
      Type type = TypeNamed(cls->name);
      // The host may register control classes for which scripts have no object type; a variable
      // for such a control could not be typed.
      if (!IsObject(type)) {
        Error(c.classAt, "scripts cannot use controls of class " + cls->name);
        continue;
      }
      // The class name is taken from the host's registration, not from the script's spelling, so
      // later lookups and messages use the registered form.
      ControlInfo info;
      info.name = c.text;
      info.className = cls->name;
      for (int k = 0; k < 4; k++)
        info.bounds[k] = ConstantInteger(c.bounds[k], "a control's bounds");
      if (!DeclareGlobal(c.name, c.text, c.at, type)) continue;
      Var& v = globals_[c.name];
      // The script may use the control's members but not assign the variable itself; Variable
      // refuses that.
      v.readOnly = true;
      info.global = v.slot;
      p_.globalHolds[v.slot] = Hold::None;  // the window holds the control
      p_.controls.push_back(info);
      // Maps the control's name to its index in p_.controls, which is how BindHandlers gets from a
      // handler's name to the control's class.
      controlNames_[c.name] = static_cast<int>(p_.controls.size()) - 1;
    }
  }

  // The name is the lower-case form used as a key, and the text is the script's spelling for the
  // message. Built-in names are not checked: a script may declare its own, and variables and
  // procedures are looked up before the built-ins.
  bool Taken(const std::string& name, Location at, const std::string& text) {
    if (globals_.count(name) || procIndex_.count(name) || name == "key" ||
        (m_.window.present && name == m_.window.name)) {
      Error(at, text + " is already declared");
      return true;
    }
    return false;
  }

  // The slot is the index into globalTypes and globalHolds, which must grow together. With three
  // globals declared, the next one gets slot 3. When the name is taken, nothing is added and the
  // result is false.
  bool DeclareGlobal(const std::string& name, const std::string& text, Location at, Type type) {
    if (Taken(name, at, text)) return false;
    Var v;
    v.type = type;
    v.global = true;
    v.slot = static_cast<int>(p_.globalTypes.size());
    p_.globalTypes.push_back(type);
    p_.globalHolds.push_back(IsObject(type) ? Hold::Object : Hold::None);
    globals_[name] = v;
    return true;
  }

  void DeclareGlobals() {
    for (const Stmt* s : m_.globals) {
      if (s->kind == S::Const) {
        // Folded before the name is checked, so that a mistake in the value is reported even for a
        // duplicate name. Constants are folded in source order, so one may use only those above
        // it.
        Constant c = ConstantOf(s);
        if (Taken(s->name, s->at, s->text)) continue;
        Var v;
        v.isConst = true;
        // A constant that failed to fold is registered too, with type Error. Later uses then find
        // the name and stay quiet instead of reporting it as unknown.
        v.type = c.type;
        v.value = c;
        globals_[s->name] = v;
        continue;
      }
      if (!DeclareGlobal(s->name, s->text, s->at, s->type)) continue;
      Var& v = globals_[s->name];
      if (s->isArray) {
        v.isArray = true;
        v.dims = static_cast<int>(s->bounds.size());
        // DeclareGlobal chose the hold from the element type. An array variable holds the array
        // instead, whatever its elements are.
        p_.globalHolds[v.slot] = Hold::Array;
      }
    }
  }

  Constant ConstantOf(const Stmt* s) {
    Constant c = Fold(s->value);
    if (c.type == Type::Error) return c;
    // Void here means that the constant was declared without a type and takes the type of its
    // value.
    if (s->type != Type::Void && s->type != c.type) {
      if (s->type == Type::Double && c.type == Type::Integer) {
        // The same widening that variables get: a constant declared As Double with the value 3 is
        // stored as 3.0.
        c.type = Type::Double, c.d = c.i;
      } else {
        Error(s->value->at, std::string("type mismatch: the constant is declared ") +
                                TypeName(s->type) + ", its value is " + TypeName(c.type));
        c.type = Type::Error;
      }
    }
    return c;
  }

  // The value of a constant expression: literals, constants and operators.
  Constant Fold(Expr* e) {
    Constant c;
    switch (e->kind) {
      case E::Integer:
        c.type = Type::Integer, c.i = e->integer;
        return c;
      case E::Double:
        c.type = Type::Double, c.d = e->number;
        return c;
      case E::String:
        c.type = Type::String, c.s = e->text;
        return c;
      case E::Boolean:
        c.type = Type::Boolean, c.i = e->integer;
        return c;
      case E::Name: {
        const Var* v = Lookup(e->name);
        if (v && v->isConst) return v->value;
        break;
      }
      case E::Member:
        // Key is the built-in set of key codes unless a variable in scope, such as a parameter,
        // has that name.
        if (e->left->kind == E::Name && e->left->name == "key" && !Lookup("key")) {
          return KeyConstant(e);
        }
        break;
      case E::Unary: {
        Constant a = Fold(e->left);
        if (a.type == Type::Error) return a;
        // The smallest Integer has no positive counterpart in 32 bits, so negating it is left to
        // the error at the end.
        if (e->text == "-" && a.type == Type::Integer && a.i != INT32_MIN) return a.i = -a.i, a;
        if (e->text == "-" && a.type == Type::Double) return a.d = -a.d, a;
        if (e->text == "not" && a.type == Type::Boolean) return a.i = !a.i, a;
        // Not on an Integer flips every bit: Not 5 is -6. On a Boolean, above, it swaps 0 and 1.
        if (e->text == "not" && a.type == Type::Integer) return a.i = ~a.i, a;
        break;
      }
      case E::Binary: {
        Constant a = Fold(e->left);
        if (a.type == Type::Error) return a;
        Constant b = Fold(e->right);
        if (b.type == Type::Error) return b;
        const std::string& op = e->text;
        if (a.type == Type::Integer && b.type == Type::Integer) {
          int64_t x = a.i, y = b.i, r = 0;
          bool ok = true;
          if (op == "+")
            r = x + y;
          else if (op == "-")
            r = x - y;
          else if (op == "*")
            r = x * y;
          else if (op == "\\" && y != 0)
            r = x / y;
          else if (op == "mod" && y != 0)
            r = x % y;
          else if (op == "and")
            r = x & y;
          else if (op == "or")
            r = x | y;
          else if (op == "xor")
            r = x ^ y;
          else
            ok = false;
          // A sum, difference or product outside the Integer range falls through to the Double
          // branch below: 2147483647 + 1 folds to the Double 2147483648. The operator / also ends
          // up there, so 7 / 2 folds to 3.5.
          if (ok && r >= INT32_MIN && r <= INT32_MAX) {
            c.type = Type::Integer, c.i = static_cast<int32_t>(r);
            return c;
          }
        }
        if (a.type == Type::String && b.type == Type::String && op == "&") {
          c.type = Type::String, c.s = a.s + b.s;
          return c;
        }
        bool numeric = (a.type == Type::Integer || a.type == Type::Double) &&
                       (b.type == Type::Integer || b.type == Type::Double);
        if (numeric && (op == "+" || op == "-" || op == "*" || op == "/")) {
          double x = a.type == Type::Integer ? a.i : a.d, y = b.type == Type::Integer ? b.i : b.d;
          // A division by zero has no constant value and gets the general error below.
          if (op == "/" && y == 0) break;
          c.type = Type::Double;
          c.d = op == "+" ? x + y : op == "-" ? x - y : op == "*" ? x * y : x / y;
          return c;
        }
        break;
      }
      default:
        break;
    }
    Error(e->at, "a constant's value must be made of literals, constants and operators");
    return c;
  }

  // Gives the key's code as an Integer constant. Fold and Expression share it, so Key names work
  // both in constants and in ordinary code. When no key matches, the closest name is suggested and
  // the type stays Error.
  Constant KeyConstant(Expr* e) {
    Constant c;
    std::vector<std::string> names;
    for (const KeyName& k : KeyNames()) {
      if (Lower(k.name) == e->name) {
        c.type = Type::Integer, c.i = static_cast<int32_t>(k.code);
        return c;
      }
      names.push_back(k.name);
    }
    std::string close = Closest(e->text, names);
    Error(e->at, "no key named Key." + e->text +
                     (close.empty() ? "" : "; did you mean Key." + close + "?"));
    return c;
  }

  // Every Sub and Function before any body, so that calls may come first.
  void DeclareProcs() {
    for (size_t k = 0; k < m_.procs.size(); k++) {
      const Proc* proc = m_.procs[k];
      Function f;
      f.name = proc->text;
      f.result = proc->result;
      f.params = static_cast<int>(proc->params.size());
      for (const Param& param : proc->params) {
        f.paramTypes.push_back(param.type);
        // A parameter the body never assigns borrows the caller's reference.
        f.paramOwns.push_back(IsObject(param.type) && Assigns(proc->body, param.name));
      }
      // Added even when the name turns out to be taken. The function at index k must belong to the
      // procedure at index k, because CompileProc and CallProc use one index for both lists.
      p_.functions.push_back(f);
      if (Taken(proc->name, proc->at, proc->text)) continue;
      procIndex_[proc->name] = static_cast<int>(k);
    }
  }

  // Searches nested blocks and Case bodies too, since an assignment at any depth counts. Only the
  // bare name as a target matters: setting a member such as p.X = 1 changes the object and not the
  // parameter.
  static bool Assigns(const Block& block, const std::string& name) {
    for (const Stmt* s : block) {
      if ((s->kind == S::Assign || s->kind == S::For) && s->target->kind == E::Name &&
          s->target->name == name)
        return true;
      for (const Block& b : s->blocks)
        if (Assigns(b, name)) return true;
      for (const CaseClause& c : s->cases)
        if (Assigns(c.body, name)) return true;
    }
    return false;
  }

  // Function bodies.
  struct Scope {
    Function* fn = nullptr;
    const Proc* proc = nullptr;
    std::map<std::string, Var> locals;
    std::vector<LoopInfo> loops;
    std::vector<int> exits;  // Exit Sub / Function, Return
  };

  // Slots are handed out in sequence and not given back, so hidden temporaries and loop limits add
  // to the frame's size. The types and holds are parallel lists with one entry for each slot.
  int NewSlot(Type type, Hold hold) {
    Function& f = *scope_.fn;
    f.slotTypes.push_back(type);
    f.slotHolds.push_back(hold);
    return f.frame++;
  }

  void BeginFunction(int index, const Proc* proc) {
    scope_ = Scope();
    scope_.fn = &p_.functions[index];
    scope_.proc = proc;
    Function& f = *scope_.fn;
    f.entry = Pc();
    if (proc) {
      for (size_t k = 0; k < proc->params.size(); k++) {
        const Param& param = proc->params[k];
        Var v;
        v.type = param.type;
        // Parameters get their slots before anything else, in the order they are declared, and the
        // result comes next. For a Function with parameters a and b the order is a, b, result,
        // then the locals.
        v.slot = NewSlot(param.type, f.paramOwns[k] ? Hold::Object : Hold::None);
        if (scope_.locals.count(param.name))
          Error(param.at, param.text + " is already a parameter");
        scope_.locals[param.name] = v;
      }
      if (proc->isFunction)
        f.resultSlot = NewSlot(proc->result, IsObject(proc->result) ? Hold::Object : Hold::None);
    }
  }

  void EndFunction() {
    Function& f = *scope_.fn;
    // Exit Sub, Exit Function and Return all jump here, so a function has a single ending that its
    // normal flow reaches as well.
    for (int at : scope_.exits) Patch(at);
    if (f.resultSlot >= 0) {
      // A Function returns what its result slot holds at this point, whether that was set by
      // Return or by assigning to the function's name.
      Emit(ReturnValue);
    } else {
      Emit(Return);
    }
  }

  // The initialisers of module variables become a function of their own, placed after the
  // procedures' functions so that those keep their indexes. It is added before BeginFunction takes
  // a pointer into the list.
  void CompileModuleInit() {
    Function f;
    f.name = "(module)";
    p_.functions.push_back(f);
    p_.moduleInit = static_cast<int>(p_.functions.size()) - 1;
    BeginFunction(p_.moduleInit, nullptr);
    for (const Stmt* s : m_.globals) {
      // Constants need no code, since their values are placed directly where they are used.
      if (s->kind != S::Dim) continue;
      auto it = globals_.find(s->name);
      // When a Dim's name was already taken, the entry found here may be a constant, which has no
      // slot to initialise.
      if (it == globals_.end() || it->second.isConst || it->second.slot < 0) continue;
      MarkLine(s->at);
      DimValue(s, it->second);
    }
    EndFunction();
  }

  void CompileProc(int index) {
    const Proc* proc = m_.procs[index];
    BeginFunction(index, proc);
    Body(proc->body);
    EndFunction();
  }

  // Handlers: <control>_<event> and <window>_Open.
  void BindHandlers() {
    for (size_t k = 0; k < m_.procs.size(); k++) {
      const Proc* proc = m_.procs[k];
      if (proc->name == "summary") {
        if (!proc->isFunction || proc->result != Type::String || !proc->params.empty())
          Error(proc->at, "Summary must be declared Function Summary() As String");
        p_.summary = static_cast<int>(k);
        continue;
      }
      // Splits at the last underscore, so a control's name may itself contain one:
      // left_bar_NextFrame is the event NextFrame of the control left_bar.
      size_t bar = proc->name.rfind('_');
      if (bar == std::string::npos) continue;
      std::string owner = proc->name.substr(0, bar), event = proc->name.substr(bar + 1);
      std::string ownerText = proc->text.substr(0, bar), eventText = proc->text.substr(bar + 1);
      if (m_.window.present && owner == m_.window.name) {
        if (event != "open") {
          Error(proc->at, "the window " + m_.window.text + " has no event " + eventText +
                              "; its event is Open");
        } else if (proc->isFunction || !proc->params.empty()) {
          Error(proc->at, proc->text + " must be declared Sub " + proc->text + "()");
        } else {
          p_.mainOpen = static_cast<int>(k);
        }
        continue;
      }
      auto control = controlNames_.find(owner);
      // An underscore alone does not make a handler. If the part before it names neither the
      // window nor a control, the procedure is an ordinary one.
      if (control == controlNames_.end()) continue;
      const ControlInfo& info = p_.controls[control->second];
      const host::ClassInfo* cls = host::FindClass(info.className);
      std::vector<std::string> names;
      const host::EventInfo* found = nullptr;
      for (const host::EventInfo& e : cls->events) {
        names.push_back(SignatureOf(e.declaration).name);
        // The loop goes on after a match only to complete the list of names, which serves the
        // suggestion when nothing matches.
        if (Lower(names.back()) == event) found = &e;
      }
      if (!found) {
        std::string close = Closest(eventText, names);
        Error(proc->at,
              ownerText + " (" + info.className + ") has no event " + eventText +
                  (close.empty() ? "" : "; did you mean " + ownerText + "_" + close + "?"));
        continue;
      }
      Signature sig = SignatureOf(found->declaration);
      // The types must be equal one by one. There is no widening here: a Double parameter does not
      // accept an Integer that the event passes.
      bool matches = !proc->isFunction && sig.params.size() == proc->params.size();
      for (size_t i = 0; matches && i < sig.params.size(); i++)
        matches = sig.params[i] == proc->params[i].type;
      if (!matches) {
        Error(proc->at, "the handler " + proc->text + " does not match the event: it must be Sub " +
                            ownerText + "_" + found->declaration);
        continue;
      }
      std::string bound = Lower(sig.name);
      // The event exists and the signature fits, but only these events can be bound. Any other one
      // is reported at load instead of being silently ignored.
      if (bound != "nextframe" && bound != "painttile" && bound != "collision") {
        Error(proc->at, "the host cannot bind a handler of the event " + sig.name);
        continue;
      }
      p_.handlers.push_back({control->second, bound, static_cast<int>(k)});
    }
  }

  // Statements.
  void Body(const Block& block) {
    for (const Stmt* s : block) {
      if (d_.Full()) return;
      MarkLine(s->at);
      Statement(s);
    }
  }

  void Statement(const Stmt* s) {
    switch (s->kind) {
      case S::Dim:
        return LocalDim(s);
      case S::Const: {
        Constant c = ConstantOf(s);
        // Unlike a local Dim, a local constant may not reuse the name of a module variable. The
        // value is folded first, so its own mistakes are reported either way.
        if (scope_.locals.count(s->name) || Taken(s->name, s->at, s->text)) return;
        Var v;
        v.isConst = true, v.type = c.type, v.value = c;
        scope_.locals[s->name] = v;
        return;
      }
      case S::Assign:
        return Assign(s);
      case S::Call:
        return CallStatement(s->target);
      case S::If:
        return If(s);
      case S::Select:
        return Select(s);
      case S::For:
        return For(s);
      case S::While: {
        scope_.loops.push_back({"while", {}});
        // The condition is compiled at the top and runs before each pass, so the body may run zero
        // times. The false jump lands after JumpBack, at the same place as every Exit While.
        int top = Pc();
        Condition(s->conditions[0]);
        int out = EmitJump(JumpFalse);
        Body(s->blocks[0]);
        Emit(JumpBack, top);
        Patch(out);
        EndLoop();
        return;
      }
      case S::Do:
        return Do(s);
      case S::Exit:
        return Exit(s);
      case S::Return:
        return ReturnStatement(s);
    }
  }

  // Call it only when the code has reached the first instruction after the loop, because the
  // pending exits are pointed at the current position.
  void EndLoop() {
    for (int at : scope_.loops.back().exits) Patch(at);
    scope_.loops.pop_back();
  }

  void LocalDim(const Stmt* s) {
    // Locals belong to the whole procedure, not to a block. A Dim inside an If stays visible after
    // it, and the same name in two branches is an error.
    if (scope_.locals.count(s->name)) {
      Error(s->at, s->text + " is already declared in " + scope_.proc->text);
      return;
    }
    if (globals_.count(s->name) || procIndex_.count(s->name) || s->name == "key") {
      // A local may hide a module variable, never a Sub or Key.
      if (!globals_.count(s->name)) {
        Error(s->at, s->text + " is already declared");
        return;
      }
    }
    Var v;
    v.type = s->type;
    v.isArray = s->isArray;
    v.dims = static_cast<int>(s->bounds.size());
    v.slot = NewSlot(s->type, s->isArray          ? Hold::Array
                              : IsObject(s->type) ? Hold::Object
                                                  : Hold::None);
    scope_.locals[s->name] = v;
    DimValue(s, v);
  }

  // An array's bounds, or a variable's first value.
  void DimValue(const Stmt* s, const Var& v) {
    // One operand names both kinds of variable: a local is its slot, a global is -1 minus its
    // slot. Local 0 is 0, global 0 is -1 and global 3 is -4, so the two ranges cannot meet.
    int address = v.global ? -1 - v.slot : v.slot;
    if (s->isArray) {
      // The bounds are ordinary Integer expressions computed when the Dim runs, not constants.
      // They are pushed in order, and the instruction carries the element type and the number of
      // dimensions.
      for (Expr* bound : s->bounds) Expect(bound, Type::Integer, "an array's bound");
      Emit(DimArray, address);
      Emit(static_cast<int32_t>(s->type), static_cast<int32_t>(s->bounds.size()));
      return;
    }
    // Without a first value no code is emitted, so a Dim inside a loop does not reset its variable
    // on later passes.
    if (!s->value) return;
    Val value = Convert(Expression(s->value), s->type, s->value->at, "the variable " + s->text);
    Store(v, value);
  }

  // Takes the value on top of the stack, already converted to the variable's type. For objects,
  // the value's owned flag chooses the instruction: an owned value brings a reference of its own,
  // a borrowed one does not. Integers and Booleans share the same form.
  void Store(const Var& v, Val value) {
    Type t = v.type;
    if (IsObject(t)) {
      Emit(v.global ? (value.owned ? StoreGOwn : StoreGO) : (value.owned ? StoreLOwn : StoreLO),
           v.slot);
    } else if (t == Type::Double) {
      Emit(v.global ? StoreGD : StoreLD, v.slot);
    } else if (t == Type::String) {
      Emit(v.global ? StoreGS : StoreLS, v.slot);
    } else {
      Emit(v.global ? StoreGI : StoreLI, v.slot);
    }
  }

  void Assign(const Stmt* s) {
    Expr* target = s->target;
    if (target->kind == E::Name) {
      const Var* v = Variable(target, true);
      if (!v) {
        // The target has already been reported; the value is compiled only so that its mistakes
        // are reported too. The code it leaves behind does not matter, because a script with
        // errors is not loaded.
        Expression(s->value);
        return;
      }
      if (v->isArray) {
        Error(target->at, target->text + " is an array: assign to one of its elements");
        return;
      }
      Store(*v, Convert(Expression(s->value), v->type, s->value->at, target->text));
      return;
    }
    if (target->kind == E::Apply && target->left->kind == E::Name) {
      const Var* v = Lookup(target->left->name);
      if (v && v->isArray) {
        // The indices are pushed before the value, so the stack holds them below it when the
        // element is set. For a(i) = F() the index is computed before F is called.
        Indices(*v, target);
        Val value = Convert(Expression(s->value), v->type, s->value->at,
                            "an element of " + target->left->text);
        int address = v->global ? -1 - v->slot : v->slot;
        int32_t op = IsObject(v->type)         ? (value.owned ? SetElementOwn : SetElementO)
                     : v->type == Type::Double ? SetElementD
                     : v->type == Type::String ? SetElementS
                                               : SetElementI;
        Emit(op, address, v->dims);
        return;
      }
    }
    // A member can be set plainly, as in s.X = 1, or with arguments, as in g.Pixel(x, y) = c. In
    // the second form the Apply node is passed along for its arguments.
    if (target->kind == E::Member) return SetMember(target, nullptr, s->value);
    if (target->kind == E::Apply && target->left->kind == E::Member)
      return SetMember(target->left, target, s->value);
    Error(target->at, "cannot assign to this");
  }

  // The variable a name stands for, reported when there is none or it may
  // not be assigned.
  const Var* Variable(Expr* name, bool assigned) {
    // Inside a Function, assigning to its own name sets the result. Reading the name does not come
    // here: it is a call, so F = F(n - 1) recurses and then sets the result.
    if (assigned && scope_.proc && scope_.proc->isFunction && name->name == scope_.proc->name) {
      resultVar_ = Var();
      resultVar_.type = scope_.proc->result;
      resultVar_.slot = scope_.fn->resultSlot;
      // The pointer is to a member, so it outlives this call, but the next assignment to a
      // function's name overwrites it.
      return &resultVar_;
    }
    const Var* v = Lookup(name->name);
    if (!v) {
      UnknownName(name);
      return nullptr;
    }
    if (assigned && (v->isConst || v->readOnly)) {
      Error(name->at, name->text + (v->isConst ? " is a constant" : " is a control") +
                          " and cannot be assigned");
      return nullptr;
    }
    return v;
  }

  // Locals hide module names. The pointer goes into a map and stays valid while more names are
  // added, but a pointer to a local ends with its scope in BeginFunction.
  const Var* Lookup(const std::string& name) const {
    auto local = scope_.locals.find(name);
    if (local != scope_.locals.end()) return &local->second;
    auto global = globals_.find(name);
    return global == globals_.end() ? nullptr : &global->second;
  }

  // Lists everything the name could have meant. The maps hold lower-case keys, so the chosen name
  // is then traced back to its declaration: a suggestion of playerx is shown as PlayerX if it was
  // declared that way.
  void UnknownName(Expr* e) {
    std::vector<std::string> names;
    for (const auto& v : scope_.locals) names.push_back(v.first);
    for (const auto& v : globals_) names.push_back(v.first);
    for (const auto& p : procIndex_) names.push_back(p.first);
    for (const Builtin& b : kBuiltins) names.push_back(b.name);
    std::string close = Closest(e->text, names);
    // Suggest the name as it was declared.
    for (const Proc* p : m_.procs)
      if (p->name == Lower(close)) close = p->text;
    for (const Stmt* s : m_.globals)
      if (s->name == Lower(close)) close = s->text;
    for (const ControlDecl& c : m_.window.controls)
      if (c.name == Lower(close)) close = c.text;
    if (scope_.proc) {
      for (const Param& p : scope_.proc->params)
        if (p.name == Lower(close)) close = p.text;
      LocalText(scope_.proc->body, close);
    }
    Error(e->at,
          "unknown name " + e->text + (close.empty() ? "" : "; did you mean " + close + "?"));
  }
  static void LocalText(const Block& block, std::string& name) {
    for (const Stmt* s : block) {
      if ((s->kind == S::Dim || s->kind == S::Const) && s->name == Lower(name)) name = s->text;
      for (const Block& b : s->blocks) LocalText(b, name);
      for (const CaseClause& c : s->cases) LocalText(c.body, name);
    }
  }

  // Leaves exactly as many indices on the stack as the array has dimensions, even after a wrong
  // count was reported. With two dimensions and one index given, a 0 fills the second; surplus
  // indices are compiled for their mistakes and discarded.
  void Indices(const Var& v, Expr* apply) {
    if (static_cast<int>(apply->args.size()) != v.dims) {
      Error(apply->at, apply->left->text + " has " + Plural(v.dims, "dimension") + ", not " +
                           std::to_string(apply->args.size()));
    }
    for (int k = 0; k < v.dims; k++) {
      if (k < static_cast<int>(apply->args.size()))
        Expect(apply->args[k], Type::Integer, "an index");
      else
        Emit(PushI, 0);
    }
    for (size_t k = v.dims; k < apply->args.size(); k++) Discard(Expression(apply->args[k]));
  }

  void CallStatement(Expr* e) {
    if (e->kind == E::Name || e->kind == E::Member || e->kind == E::Apply) {
      Expr* callee = e->kind == E::Apply ? e->left : e;
      if (callee->kind == E::Name) {
        // Catches a variable or constant standing alone as a statement and points to the likely
        // cause, a missing '='.
        const Var* v = Lookup(callee->name);
        if (v) {
          Error(callee->at, callee->text + " is a " + (v->isConst ? "constant" : "variable") +
                                ", not a Sub: assign it with '='");
          return;
        }
      }
      Val result = Call(e, true);
      Discard(result);
      return;
    }
    Error(e->at, "expected a statement");
  }

  // Removes a result that nobody uses. An owned object needs PopOwn, because the stack entry
  // carries a reference that no variable will take over. Void and Error values have nothing to
  // remove.
  void Discard(Val v) {
    if (v.type == Type::Void || v.type == Type::Error) return;
    Emit(v.owned ? PopOwn : Pop);
  }

  // There is one block for each condition, and one more when there is an Else. Each false
  // condition jumps to the next test. Each block that is not the last ends with a jump to the
  // common end, so at most one block runs.
  void If(const Stmt* s) {
    std::vector<int> ends;
    for (size_t k = 0; k < s->conditions.size(); k++) {
      Condition(s->conditions[k]);
      int next = EmitJump(JumpFalse);
      Body(s->blocks[k]);
      if (k + 1 < s->blocks.size()) ends.push_back(EmitJump(Jump));
      Patch(next);
    }
    if (s->blocks.size() > s->conditions.size()) Body(s->blocks.back());
    for (int at : ends) Patch(at);
  }

  void Select(const Stmt* s) {
    Val selector = Expression(s->value);
    Type t = selector.type;
    if (IsObject(t) || t == Type::Void) {
      if (t != Type::Error)
        Error(s->value->at,
              std::string("Select Case takes a number, a Boolean or a String, not ") + TypeName(t));
      t = Type::Error;
    }
    // The selector is evaluated once and kept in a hidden slot, and each Case compares against
    // that copy. A function used as the selector is thus called once, however many Cases follow.
    int slot = NewSlot(t == Type::Error ? Type::Integer : t, Hold::None);
    Var held;
    held.type = t == Type::Error ? Type::Integer : t;
    held.slot = slot;
    Store(held, selector);
    std::vector<int> ends;
    bool seenElse = false;
    for (const CaseClause& c : s->cases) {
      if (seenElse) Error(c.at, "Case Else must be the last Case");
      int next = -1;
      if (c.isElse) {
        seenElse = true;
      } else {
        std::vector<int> matched;
        for (const auto& item : c.items) {
          if (!item.second) {
            CompareHeld(held, "=", item.first);
          } else {
            // A range takes two tests and includes both ends. For Case 1 To 5 and the value 0, the
            // first test fails and skips the second; 3 passes both and jumps to the body; 7 fails
            // the second and goes on to the next item.
            CompareHeld(held, ">=", item.first);
            int low = EmitJump(JumpFalse);
            CompareHeld(held, "<=", item.second);
            matched.push_back(EmitJump(JumpTrue));
            Patch(low);
            continue;
          }
          matched.push_back(EmitJump(JumpTrue));
        }
        // Reached when no item matched. The matching jumps are pointed past this one, at the body.
        next = EmitJump(Jump);
        for (int at : matched) Patch(at);
      }
      Body(c.body);
      // A matched Case leaves the whole Select, so later Cases are not tried even if they would
      // match as well.
      ends.push_back(EmitJump(Jump));
      if (next >= 0) Patch(next);
    }
    for (int at : ends) Patch(at);
  }

  // Loads the held selector and compares it with the value. The load comes directly before
  // CompareValues, which may insert a widening right after it.
  void CompareHeld(const Var& held, const char* op, Expr* value) {
    Val left = LoadVar(held);
    CompareValues(op, left, value, value->at);
  }

  void For(const Stmt* s) {
    // A loop variable declared nowhere is an Integer of the Sub.
    if (!Lookup(s->target->name) && !procIndex_.count(s->target->name) && scope_.proc) {
      Var counter;
      counter.type = Type::Integer;
      counter.slot = NewSlot(Type::Integer, Hold::None);
      scope_.locals[s->target->name] = counter;
    }
    const Var* v = Variable(s->target, true);
    if (!v) return;
    if (v->isArray || (v->type != Type::Integer && v->type != Type::Double)) {
      Error(s->target->at, "a For loop counts with an Integer or Double variable");
      return;
    }
    Var var = *v;
    bool isDouble = var.type == Type::Double;
    // The start is stored before the end is computed, so an end that mentions the counter sees the
    // new value: For i = 1 To i + 5 runs up to 6.
    Store(var, Convert(Expression(s->value), var.type, s->value->at, "the loop's start"));
    // The end and step are evaluated once, before the first pass, and kept in hidden slots of the
    // counter's type. Changing a variable they were computed from has no effect on the running
    // loop.
    int limit = NewSlot(var.type, Hold::None), step = NewSlot(var.type, Hold::None);
    Var limitVar, stepVar;
    limitVar.type = stepVar.type = var.type;
    limitVar.slot = limit, stepVar.slot = step;
    Store(limitVar, Convert(Expression(s->limit), var.type, s->limit->at, "the loop's end"));
    if (s->step) {
      Store(stepVar, Convert(Expression(s->step), var.type, s->step->at, "the loop's step"));
    } else {
      if (isDouble)
        Emit(PushD, DoubleIndex(1));
      else
        Emit(PushI, 1);
      // Without a Step the constant 1 is stored, in the counter's type, so the loop instructions
      // find a step in the slot either way.
      Store(stepVar, {var.type, false});
    }
    int address = var.global ? -1 - var.slot : var.slot;
    // The loop's entry has four operands: the counter's address, the slots of the end and the
    // step, and the position to go to when the loop is left. The next Emit appends the two slots
    // as plain words; it does not emit an opcode.
    Emit(isDouble ? ForEnterD : ForEnterI, address);
    Emit(limit, step);
    int out = Pc();
    Emit(0);
    scope_.loops.push_back({"for", {}});
    int top = Pc();
    Body(s->blocks[0]);
    Emit(isDouble ? ForNextD : ForNextI, address);
    Emit(limit, step);
    // The closing instruction has the same operands, except that the last one is the top of the
    // body. That is already known, so it needs no patching.
    Emit(top);
    Patch(out);
    EndLoop();
  }

  // Covers a condition at the top, one at the bottom, and none. Until leaves when the condition is
  // true and While when it is false, which is the only difference between the jumps chosen.
  // Without a condition, only an exit from inside ends the loop.
  void Do(const Stmt* s) {
    scope_.loops.push_back({"do", {}});
    int top = Pc(), out = -1;
    if (s->conditionFirst) {
      Condition(s->conditions[0]);
      out = EmitJump(s->until ? JumpTrue : JumpFalse);
    }
    Body(s->blocks[0]);
    if (!s->conditionFirst && !s->conditions.empty()) {
      Condition(s->conditions[0]);
      // The way back goes through JumpBack as in the other forms, so the conditional jump leaves
      // the loop by skipping over it instead of jumping back itself.
      int leave = EmitJump(s->until ? JumpTrue : JumpFalse);
      Emit(JumpBack, top);
      Patch(leave);
    } else {
      Emit(JumpBack, top);
    }
    if (out >= 0) Patch(out);
    EndLoop();
  }

  void Exit(const Stmt* s) {
    const std::string& what = s->name;
    if (what == "sub" || what == "function") {
      bool isFunction = scope_.proc && scope_.proc->isFunction;
      if (!scope_.proc || isFunction != (what == "function")) {
        Error(s->at, std::string("Exit ") + (what == "sub" ? "Sub" : "Function") + " outside a " +
                         (what == "sub" ? "Sub" : "Function"));
        return;
      }
      scope_.exits.push_back(EmitJump(Jump));
      return;
    }
    // Searches from the innermost loop outwards for one of the named kind. Exit Do inside a For
    // inside a Do leaves both loops. A plain jump is enough, since a loop keeps its state in slots
    // and not on the stack.
    for (auto it = scope_.loops.rbegin(); it != scope_.loops.rend(); ++it) {
      if (it->kind == what) {
        it->exits.push_back(EmitJump(Jump));
        return;
      }
    }
    std::string named = what == "for" ? "For" : what == "while" ? "While" : "Do";
    Error(s->at, "Exit " + named + " outside a " + named + " loop");
  }

  void ReturnStatement(const Stmt* s) {
    const Proc* proc = scope_.proc;
    if (!proc) return;
    if (!proc->isFunction) {
      if (s->value) Error(s->value->at, "a Sub returns no value");
    } else if (!s->value) {
      Error(s->at, "Return in a Function needs a value");
    } else {
      Var result;
      result.type = proc->result;
      result.slot = scope_.fn->resultSlot;
      // Return writes the same slot as an assignment to the function's name, then jumps to the
      // common ending.
      Store(result, Convert(Expression(s->value), proc->result, s->value->at, "the result"));
    }
    scope_.exits.push_back(EmitJump(Jump));
  }

  // Expressions.
  void Condition(Expr* e) { Expect(e, Type::Boolean, "a condition"); }

  // Compiles an expression that must have the given type and leaves it on the stack as borrowed.
  // An owned object is kept in the frame first, because no variable takes it over here.
  void Expect(Expr* e, Type type, const std::string& what) {
    Val v = Convert(Expression(e), type, e->at, what);
    if (v.owned) KeepOwned(v);
  }

  // Widens an Integer to a Double; any other difference is a mismatch.
  Val Convert(Val v, Type to, Location at, const std::string& what) {
    // An Error on either side has been reported before, so it passes without a second message.
    if (v.type == Type::Error || to == Type::Error || v.type == to) return v;
    if (v.type == Type::Integer && to == Type::Double) {
      Emit(ToDouble);
      return {Type::Double, false};
    }
    // Nothing fits every object type and takes the wanted type from here on, so it can be stored
    // or passed like any other object. There is no reference to own.
    if (v.type == Type::Nothing && IsObject(to)) return {to, false};
    std::string hint;
    if (to == Type::Integer && v.type == Type::Double) hint = " (use CInt, Floor or Round)";
    if (to == Type::String && (v.type == Type::Integer || v.type == Type::Double))
      hint = " (use Str)";
    if ((to == Type::Integer || to == Type::Double) && v.type == Type::String) hint = " (use Val)";
    Error(at, std::string("type mismatch: ") + what + " is " + TypeName(to) + ", the value is " +
                  TypeName(v.type) + hint);
    return {Type::Error, false};
  }

  // An owned object used where no variable takes it: kept in a temporary
  // slot of the frame until the function returns or the slot is used again.
  Val KeepOwned(Val v) {
    if (!v.owned) return v;
    Emit(Keep, NewSlot(v.type, Hold::Object));
    return {v.type, false};
  }

  Val Borrowed(Expr* e) { return KeepOwned(Expression(e)); }

  Val LoadVar(const Var& v) {
    // A constant is placed in the code as its value. One that failed to fold pushes nothing and
    // gives Error. The default case covers Integer and Boolean, which both use i.
    if (v.isConst) {
      const Constant& c = v.value;
      switch (c.type) {
        case Type::Double:
          Emit(PushD, DoubleIndex(c.d));
          break;
        case Type::String:
          Emit(PushS, StringIndex(c.s));
          break;
        case Type::Error:
          break;
        default:
          Emit(PushI, c.i);
          break;
      }
      return {c.type, false};
    }
    Type t = v.type;
    int32_t op = IsObject(t)         ? (v.global ? LoadGO : LoadLO)
                 : t == Type::Double ? (v.global ? LoadGD : LoadLD)
                 : t == Type::String ? (v.global ? LoadGS : LoadLS)
                                     : (v.global ? LoadGI : LoadLI);
    Emit(op, v.slot);
    return {t, false};
  }

  // Leaves one value on the stack, or gives Error after a message. The owned flag of the result
  // must be dealt with by the caller: stored, kept or discarded. A name is tried as a variable
  // first and only then as a call, so a Function without arguments can be used without
  // parentheses.
  Val Expression(Expr* e) {
    switch (e->kind) {
      case E::Integer:
        Emit(PushI, e->integer);
        return {Type::Integer, false};
      case E::Double:
        Emit(PushD, DoubleIndex(e->number));
        return {Type::Double, false};
      case E::String:
        Emit(PushS, StringIndex(e->text));
        return {Type::String, false};
      case E::Boolean:
        Emit(PushI, e->integer);
        return {Type::Boolean, false};
      case E::Nothing:
        Emit(PushNothing);
        return {Type::Nothing, false};
      case E::Name: {
        if (const Var* v = Lookup(e->name)) {
          if (v->isArray) {
            Error(e->at, e->text + " is an array: use one of its elements, " + e->text + "(index)");
            return {};
          }
          return LoadVar(*v);
        }
        return Call(e, false);
      }
      case E::Member:
        if (e->left->kind == E::Name && e->left->name == "key" && !Lookup("key")) {
          Constant c = KeyConstant(e);
          if (c.type == Type::Error) return {};
          Emit(PushI, c.i);
          return {Type::Integer, false};
        }
        return Call(e, false);
      case E::Apply:
        if (e->left->kind == E::Name) {
          const Var* v = Lookup(e->left->name);
          if (v && v->isArray) {
            Indices(*v, e);
            int address = v->global ? -1 - v->slot : v->slot;
            int32_t op = IsObject(v->type)         ? ElementO
                         : v->type == Type::Double ? ElementD
                         : v->type == Type::String ? ElementS
                                                   : ElementI;
            Emit(op, address, v->dims);
            // The element stays in the array, so an object read here is borrowed.
            return {v->type, false};
          }
          if (v) {
            Error(e->at, e->left->text + " is not an array, a Function or a method");
            return {};
          }
        }
        return Call(e, false);
      case E::Unary:
        return Unary(e);
      case E::Binary:
        return Binary(e);
      case E::New:
        return New(e);
    }
    return {};
  }

  Val New(Expr* e) {
    if (e->name == "sprite" && e->args.empty()) {
      Emit(NewSprite);  // on no surface until Attach
      // A new object comes with a reference of its own. It must be stored, kept or popped as
      // owned, which is what the flag tells the caller.
      return {Type::Sprite, true};
    }
    if (e->name != "picture") {
      Error(e->at, "New makes a Picture(width, height) or a Sprite");
      for (Expr* a : e->args) Discard(Expression(a));
      return {};
    }
    if (e->args.size() != 2) {
      Error(e->at, "New Picture takes a width and a height");
      return {};
    }
    Expect(e->args[0], Type::Integer, "a picture's width");
    Expect(e->args[1], Type::Integer, "a picture's height");
    Emit(NewPicture);
    return {Type::Picture, true};
  }

  Val Unary(Expr* e) {
    Val v = Borrowed(e->left);
    if (v.type == Type::Error) return v;
    if (e->text == "-") {
      if (v.type == Type::Integer) return Emit(NegI), v;
      if (v.type == Type::Double) return Emit(NegD), v;
    } else {
      // Not means the logical opposite for a Boolean and a flip of all bits for an Integer, so
      // each has its own instruction.
      if (v.type == Type::Boolean) return Emit(NotB), v;
      if (v.type == Type::Integer) return Emit(NotI), v;
    }
    Error(e->at, std::string("'") + (e->text == "-" ? "-" : "Not") + "' does not apply to a " +
                     TypeName(v.type));
    return {};
  }

  // Booleans are left out on purpose of the rule: they are stored like Integers but do not take
  // part in arithmetic.
  static bool Numeric(Type t) { return t == Type::Integer || t == Type::Double; }

  Val Binary(Expr* e) {
    const std::string& op = e->text;
    if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=" ||
        op == "is") {
      Val left = Borrowed(e->left);
      return CompareValues(op, left, e->right, e->at);
    }
    Val left = Borrowed(e->left);
    // The position just after the left operand's code. If the right operand turns out to be a
    // Double, the left one must be widened here, before the right one is pushed.
    int widenAt = Pc();
    Val right = Borrowed(e->right);
    Type a = left.type, b = right.type;
    if (a == Type::Error || b == Type::Error) return {};
    auto mismatch = [&]() -> Val {
      Error(e->at, "'" + OpText(op) + "' does not apply to " + TypeName(a) + " and " + TypeName(b));
      return {};
    };
    if (op == "&") {
      if (a != Type::String || b != Type::String) {
        Error(e->at, std::string("'&' joins Strings, not ") + TypeName(a == Type::String ? b : a) +
                         " (use Str)");
        return {};
      }
      Emit(Concat);
      return {Type::String, false};
    }
    // Both sides have already been compiled and both are evaluated; there is no short circuit. In
    // i > 0 And a(i) = 1 the element is read even when i is 0. Booleans can share the bitwise
    // instructions because they are 0 or 1.
    if (op == "and" || op == "or" || op == "xor") {
      if (a != b || (a != Type::Boolean && a != Type::Integer)) {
        if (a == Type::Boolean || b == Type::Boolean)
          Error(e->at, "'" + OpText(op) + "' takes two Booleans or two Integers, not " +
                           TypeName(a) + " and " + TypeName(b) +
                           ": Integers and Booleans never mix");
        else
          mismatch();
        return {};
      }
      Emit(op == "and" ? AndI : op == "or" ? OrI : XorI);
      return {a, false};
    }
    if (op == "+" && a == Type::String && b == Type::String) {
      Emit(Concat);
      return {Type::String, false};
    }
    if (!Numeric(a) || !Numeric(b)) return mismatch();
    if (op == "\\" || op == "mod") {
      if (a != Type::Integer || b != Type::Integer) {
        Error(e->at, "'" + OpText(op) + "' takes Integers (use CInt, Floor or Round)");
        return {};
      }
      Emit(op == "\\" ? IDivI : ModI);
      return {Type::Integer, false};
    }
    bool isDouble = a == Type::Double || b == Type::Double || op == "/";
    if (isDouble) {
      if (b == Type::Integer) Emit(ToDouble);
      if (a == Type::Integer) WidenLeft(widenAt);
      Emit(op == "+" ? AddD : op == "-" ? SubD : op == "*" ? MulD : DivD);
      return {Type::Double, false};
    }
    Emit(op == "+" ? AddI : op == "-" ? SubI : MulI);
    return {Type::Integer, false};
  }

  // Converts the left operand, already compiled, by inserting ToDouble
  // after its code (no jump lands inside an expression's code).
  void WidenLeft(int at) {
    p_.code.insert(p_.code.begin() + at, ToDouble);
    for (auto& line : p_.lines)
      if (line.first > at) line.first++;
  }

  static std::string OpText(const std::string& op) {
    if (op == "and") return "And";
    if (op == "or") return "Or";
    if (op == "xor") return "Xor";
    if (op == "mod") return "Mod";
    if (op == "is") return "Is";
    return op;
  }

  // The left value must have just been compiled, since its end is taken as the place for a
  // widening; the right one is compiled here. The result is Boolean even after an error, so the
  // condition around it does not report a second mismatch.
  Val CompareValues(const std::string& op, Val left, Expr* rightExpr, Location at) {
    int widenAt = Pc();
    Val right = Borrowed(rightExpr);
    Type a = left.type, b = right.type;
    if (a == Type::Error || b == Type::Error) return {Type::Boolean, false};
    if (IsObject(a) || IsObject(b)) {
      // Two objects compare only if they have the same type or one of them is Nothing. The
      // comparison is for identity, so no order operators apply.
      bool same =
          IsObject(a) && IsObject(b) && (a == b || a == Type::Nothing || b == Type::Nothing);
      if (!same || (op != "=" && op != "<>" && op != "is")) {
        Error(at, "'" + OpText(op) + "' does not compare " + TypeName(a) + " and " + TypeName(b));
        return {Type::Boolean, false};
      }
      Emit(op == "<>" ? NeO : EqO);
      return {Type::Boolean, false};
    }
    if (op == "is") {
      Error(at, "'Is' compares objects; use '=' for values");
      return {Type::Boolean, false};
    }
    int base;
    if (Numeric(a) && Numeric(b)) {
      if (a == Type::Double || b == Type::Double) {
        if (b == Type::Integer) Emit(ToDouble);
        if (a == Type::Integer) WidenLeft(widenAt);
        base = EqD;
      } else {
        base = EqI;
      }
    } else if (a == b && a == Type::String) {
      base = EqS;
    } else if (a == b && a == Type::Boolean) {
      if (op != "=" && op != "<>") {
        Error(at, "Booleans compare only with '=' and '<>'");
        return {Type::Boolean, false};
      }
      base = EqI;
    } else {
      Error(at, "'" + op + "' does not compare " + TypeName(a) + " and " + TypeName(b) +
                    (a == Type::Boolean || b == Type::Boolean ? ": Integers and Booleans never mix"
                                                              : ""));
      return {Type::Boolean, false};
    }
    // The order must match the opcodes that follow EqI, EqD and EqS: the index is added to the
    // first of the group. For '<=' the index is 3, so two Integers use EqI + 3. The loop ends
    // because only these six operators get this far.
    static const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};
    int k = 0;
    while (op != kOps[k]) k++;
    Emit(base + k);
    return {Type::Boolean, false};
  }

  // A call: a Sub or Function, a built-in, a member of an object (with or
  // without arguments). A statement may call what gives no value.
  Val Call(Expr* e, bool statement) {
    Expr* callee = e->kind == E::Apply ? e->left : e;
    std::vector<Expr*> none;
    const std::vector<Expr*>& args = e->kind == E::Apply ? e->args : none;
    Val v;
    if (callee->kind == E::Name) {
      auto proc = procIndex_.find(callee->name);
      if (proc != procIndex_.end()) {
        v = CallProc(proc->second, callee, args);
      } else if (const Builtin* b = FindBuiltin(callee->name)) {
        v = CallBuiltin(*b, callee, args);
      } else {
        if (Lookup(callee->name)) {
          Error(callee->at, callee->text + " is not a Sub or Function");
          return {};
        }
        UnknownName(callee);
        for (Expr* a : args) Discard(Expression(a));
        return {};
      }
    } else if (callee->kind == E::Member) {
      v = CallMember(callee, args, e->kind == E::Apply);
    } else {
      Error(callee->at, "this cannot be called");
      return {};
    }
    // A Sub used inside an expression leaves nothing on the stack, so the surrounding code would
    // have no value to work on.
    if (!statement && v.type == Type::Void) {
      Error(callee->at, callee->text + " gives no value");
      return {};
    }
    return v;
  }

  // Both limits are inclusive. Mid with one argument gives "Mid takes 2 to 3 arguments, not 1";
  // when the limits are equal, only one number is named.
  bool CheckCount(Expr* callee, size_t given, size_t least, size_t most) {
    if (given >= least && given <= most) return true;
    std::string wanted = least == most ? Plural(least, "argument")
                                       : std::to_string(least) + " to " + Plural(most, "argument");
    Error(callee->at, callee->text + " takes " + wanted + ", not " + std::to_string(given));
    return false;
  }

  // The index serves both the function being called and its declaration, from which the parameter
  // names in messages come. Arguments are pushed from left to right and converted to the declared
  // types, so an Integer may be passed for a Double. An object result belongs to the caller.
  Val CallProc(int index, Expr* callee, const std::vector<Expr*>& args) {
    const Function& f = p_.functions[index];
    if (!CheckCount(callee, args.size(), f.params, f.params))
      return {f.result == Type::Void ? Type::Void : Type::Error, false};
    for (int k = 0; k < f.params; k++) {
      Val v = Convert(Expression(args[k]), f.paramTypes[k], args[k]->at,
                      "the parameter " + m_.procs[index]->params[k].text);
      // A parameter that holds its own reference takes an owned value as it is.
      if (v.owned && !f.paramOwns[k]) KeepOwned(v);
      if (!v.owned && f.paramOwns[k]) lockArgs_.push_back(f.params - k);
    }
    for (int depth : lockArgs_) Emit(LockArg, depth);
    lockArgs_.clear();
    Emit(CallFunction, index, f.params);
    return {f.result, IsObject(f.result)};
  }

  // Checks the argument types, pushes the arguments and emits the built-in's own instruction.
  // Helpers inside leave numbers on the stack: one accepts an Integer or a Double as it is, the
  // other widens to Double.
  Val CallBuiltin(const Builtin& b, Expr* callee, const std::vector<Expr*>& args) {
    if (!CheckCount(callee, args.size(), b.least, b.most)) return {};
    std::string name = Lower(b.name);
    auto arg = [&](size_t k) { return Borrowed(args[k]); };
    auto number = [&](size_t k) {
      Val v = arg(k);
      if (v.type != Type::Error && !Numeric(v.type)) {
        Error(args[k]->at, std::string(b.name) + " takes a number, not " + WithArticle(v.type));
        return Val{};
      }
      return v;
    };
    auto asDouble = [&](size_t k) {
      Val v = number(k);
      if (v.type == Type::Integer) Emit(ToDouble);
      return v.type == Type::Error ? v : Val{Type::Double, false};
    };
    if (name == "abs") {
      Val v = number(0);
      if (v.type == Type::Error) return v;
      Emit(v.type == Type::Integer ? AbsI : AbsD);
      return v;
    }
    if (name == "min" || name == "max") {
      Val a = number(0);
      int widenAt = Pc();
      Val c = number(1);
      if (a.type == Type::Error || c.type == Type::Error) return {};
      // Two Integers give an Integer. As soon as one is a Double, the other is widened and the
      // result is a Double, so Min(1, 2.5) has type Double.
      if (a.type == Type::Integer && c.type == Type::Integer) {
        Emit(name == "min" ? MinI : MaxI);
        return a;
      }
      if (c.type == Type::Integer) Emit(ToDouble);
      if (a.type == Type::Integer) WidenLeft(widenAt);
      Emit(name == "min" ? MinD : MaxD);
      return {Type::Double, false};
    }
    if (name == "sqr" || name == "sin" || name == "cos") {
      if (asDouble(0).type == Type::Error) return {};
      Emit(name == "sqr" ? Sqr : name == "sin" ? Sin : Cos);
      return {Type::Double, false};
    }
    if (name == "floor" || name == "round" || name == "cint") {
      Val v = number(0);
      if (v.type == Type::Error) return v;
      // An Integer is already whole and needs no instruction; for it these functions do nothing
      // but return it.
      if (v.type == Type::Double) Emit(name == "floor" ? Floor : name == "round" ? Round : CInt);
      return {Type::Integer, false};
    }
    if (name == "cdbl") {
      return asDouble(0);
    }
    if (name == "rnd") {
      Emit(Rnd);
      return {Type::Double, false};
    }
    if (name == "print") {
      Val v = arg(0);
      // Values other than Strings are turned into text first, so the instruction that prints finds
      // a String.
      if (v.type == Type::Integer)
        Emit(StrI);
      else if (v.type == Type::Double)
        Emit(StrD);
      else if (v.type == Type::Boolean)
        Emit(StrB);
      else if (v.type != Type::String && v.type != Type::Error)
        Error(args[0]->at,
              std::string("Print writes numbers, Booleans and Strings, not a ") + TypeName(v.type));
      Emit(Print);
      return {Type::Void, false};
    }
    if (name == "player") {
      Emit(Player);
      return {Type::Boolean, false};
    }
    if (name == "holdkey") {
      Expect(args[0], Type::Integer, "a key code such as Key.Left");
      Expect(args[1], Type::Boolean, "whether the key is held");
      Emit(HoldKey);
      return {Type::Void, false};
    }
    if (name == "textwidth") {
      Expect(args[0], Type::String, "the text");
      Expect(args[1], Type::Integer, "the text's size");
      Emit(TextWidth);
      return {Type::Integer, false};
    }
    if (name == "textheight" || name == "textascent") {
      Expect(args[0], Type::Integer, "the text's size");
      Emit(name == "textheight" ? TextHeight : TextAscent);
      return {Type::Integer, false};
    }
    if (name == "tickcount") {
      Emit(TickCount);
      return {Type::Integer, false};
    }
    if (name == "randomize") {
      Expect(args[0], Type::Integer, "the seed");
      Emit(Randomize);
      return {Type::Void, false};
    }
    if (name == "len") {
      Expect(args[0], Type::String, "Len's argument");
      Emit(Len);
      return {Type::Integer, false};
    }
    if (name == "mid") {
      Expect(args[0], Type::String, "Mid's string");
      Expect(args[1], Type::Integer, "Mid's start");
      if (args.size() == 3) Expect(args[2], Type::Integer, "Mid's length");
      // Leaving out the length selects a different instruction instead of pushing a default value.
      Emit(args.size() == 3 ? Mid3 : Mid2);
      return {Type::String, false};
    }
    if (name == "chr") {
      Expect(args[0], Type::Integer, "Chr's code");
      Emit(Chr);
      return {Type::String, false};
    }
    if (name == "rgb") {
      for (size_t k = 0; k < 3; k++) Expect(args[k], Type::Integer, "a colour's part");
      Emit(Rgb);
      return {Type::Integer, false};
    }
    if (name == "str") {
      Val v = arg(0);
      if (v.type == Type::Boolean) {
        Emit(StrB);
        return {Type::String, false};
      }
      if (v.type != Type::Error && !Numeric(v.type)) {
        Error(args[0]->at,
              std::string("Str takes a number or a Boolean, not a ") + TypeName(v.type));
        return {};
      }
      if (v.type == Type::Error) return v;
      Emit(v.type == Type::Integer ? StrI : StrD);
      return {Type::String, false};
    }
    if (name == "val") {
      Expect(args[0], Type::String, "Val's argument");
      Emit(ValS);
      return {Type::Double, false};
    }
    // LoadPicture.
    Expect(args[0], Type::String, "the picture's file");
    Emit(LoadPicture);
    return {Type::Picture, true};
  }

  // The names a class offers, for suggestions.
  static std::vector<std::string> MemberNames(Type t) {
    std::vector<std::string> names;
    if (t == Type::Picture) return {"Width", "Height", "Graphics"};
    if (t == Type::Graphics)
      return {"ForeColor", "TextSize",    "StringWidth", "TextHeight", "TextAscent",
              "FillRect",  "DrawPicture", "DrawString",  "Pixel"};
    const host::ClassInfo* cls = host::FindClass(TypeName(t));
    if (!cls) return names;
    for (const PropertyEntry& p : cls->properties) names.push_back(p.name);
    for (const host::MethodInfo& m : cls->methods) names.push_back(SignatureOf(m.declaration).name);
    return names;
  }

  bool UnknownMember(Expr* member, Type t) {
    std::string close = Closest(member->text, MemberNames(t));
    Error(member->at, std::string(TypeName(t)) + " has no member " + member->text +
                          (close.empty() ? "" : "; did you mean " + close + "?"));
    return false;
  }

  // The object a member belongs to, on the stack; its type, or Error.
  Type Target(Expr* member) {
    Val object = Borrowed(member->left);
    if (object.type == Type::Error) return Type::Error;
    if (!IsObject(object.type) || object.type == Type::Nothing) {
      Error(member->left->at, WithArticle(object.type) + " has no members (." + member->text + ")");
      return Type::Error;
    }
    return object.type;
  }

  Val CallMember(Expr* member, const std::vector<Expr*>& args, bool parens) {
    Type t = Target(member);
    if (t == Type::Error) {
      for (Expr* a : args) Discard(Expression(a));
      return {};
    }
    // These two types do not go through the host's property and method tables; HostMemberCall
    // knows their members.
    if (t == Type::Picture || t == Type::Graphics) return HostMemberCall(member, t, args, parens);
    std::string cls = TypeName(t);
    host::Property property = host::FindProperty(cls, member->text);
    // An empty problem means the property was found. Properties are tried before methods, and a
    // property needs a getter to be read.
    if (property.problem.empty()) {
      if (parens || !args.empty()) {
        Error(member->at, member->text + " is a property; it takes no arguments");
        return {};
      }
      if (!property.row.getter) {
        Error(member->at, cls + "." + member->text + " cannot be read");
        return {};
      }
      // The source line travels with the instruction as an operand, here and in the method call
      // and property setting below.
      Emit(GetProperty, PropertyIndex(property), member->at.line);
      return {PropertyType(property), false};
    }
    host::Method method = host::FindMethod(cls, member->text);
    if (!method.problem.empty()) {
      UnknownMember(member, t);
      for (Expr* a : args) Discard(Expression(a));
      return {};
    }
    Signature sig = SignatureOf(method.row.declaration);
    if (!sig.valid) {
      Error(member->at, cls + "." + member->text + " is declared \"" + method.row.declaration +
                            "\", which a script cannot call");
      return {};
    }
    if (!CheckCount(member, args.size(), sig.params.size(), sig.params.size())) return {};
    for (size_t k = 0; k < args.size(); k++)
      Expect(args[k], sig.params[k], "argument " + std::to_string(k + 1) + " of " + sig.name);
    // Each call site adds its own entry, unlike properties, which are shared through
    // PropertyIndex. The instruction has three operands: this index, the number of arguments and
    // the line.
    p_.methods.push_back(method);
    Emit(CallMethod, static_cast<int32_t>(p_.methods.size()) - 1,
         static_cast<int32_t>(args.size()));
    Emit(member->at.line);
    return {sig.result, IsObject(sig.result)};
  }

  // The same property of the same class is stored once, with its name compared in lower case, so
  // repeated uses share one index.
  int PropertyIndex(const host::Property& property) {
    for (size_t k = 0; k < p_.properties.size(); k++)
      if (p_.properties[k].classIndex == property.classIndex &&
          Lower(p_.properties[k].row.name) == Lower(property.row.name))
        return static_cast<int>(k);
    p_.properties.push_back(property);
    return static_cast<int>(p_.properties.size()) - 1;
  }
  // Scripts see an object property as a Picture. Every other kind that is not a Boolean is treated
  // as an Integer.
  static Type PropertyType(const host::Property& p) {
    return p.type == host::Value::Object    ? Type::Picture
           : p.type == host::Value::Boolean ? Type::Boolean
                                            : Type::Integer;
  }

  // Pushes the object, then any arguments, then the value, and emits the setter. For g.Pixel(2, 3)
  // = c the stack holds g, 2, 3 and c from the bottom up.
  void SetMember(Expr* member, Expr* apply, Expr* value) {
    Type t = Target(member);
    if (t == Type::Error) {
      Discard(Expression(value));
      return;
    }
    if (t == Type::Graphics &&
        (member->name == "forecolor" || member->name == "pixel" || member->name == "textsize")) {
      bool pixel = member->name == "pixel";
      // Pixel must have arguments, exactly two, and the other two members must have none. Each
      // combination that breaks this is reported.
      if (pixel != (apply != nullptr) || (apply && apply->args.size() != 2)) {
        Error(member->at, pixel ? "Pixel takes x and y: g.Pixel(x, y) = colour"
                                : member->text + " takes no arguments");
        return;
      }
      if (pixel) {
        Expect(apply->args[0], Type::Integer, "a pixel's x");
        Expect(apply->args[1], Type::Integer, "a pixel's y");
      }
      bool size = member->name == "textsize";
      Expect(value, Type::Integer, size ? "a text size" : "a colour");
      Emit(HostOp, pixel ? GraphicsPixelSet : size ? GraphicsTextSizeSet : GraphicsForeColorSet);
      return;
    }
    if (t == Type::Picture || t == Type::Graphics) {
      std::vector<std::string> names = MemberNames(t);
      // Tells an unknown member from a known one that can only be read or called, so that
      // Picture.Width gets a message about assignment and not a suggestion.
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string& n) { return Lower(n) == member->name; }))
        UnknownMember(member, t);
      else
        Error(member->at, std::string(TypeName(t)) + "." + member->text + " cannot be assigned");
      return;
    }
    if (apply) {
      Error(apply->at, "a property takes no arguments");
      return;
    }
    std::string cls = TypeName(t);
    host::Property property = host::FindProperty(cls, member->text);
    if (!property.problem.empty()) {
      // A name that is a method and not a property gets its own message, since a spelling
      // suggestion would mislead.
      if (host::FindMethod(cls, member->text).problem.empty())
        Error(member->at, member->text + " is a method; call it, do not assign it");
      else
        UnknownMember(member, t);
      Discard(Expression(value));
      return;
    }
    if (!property.row.setter) {
      Error(member->at, cls + "." + member->text + " cannot be assigned");
      return;
    }
    Expect(value, PropertyType(property), cls + "." + member->text);
    Emit(SetProperty, PropertyIndex(property), member->at.line);
  }

  // The members of Picture and Graphics as a table: type, lower-case name, operation, parameter
  // types, result and whether the result is owned. A new member needs a row here and its name in
  // MemberNames.
  Val HostMemberCall(Expr* member, Type t, const std::vector<Expr*>& args, bool parens) {
    struct Row {
      Type on;
      const char* name;
      HostMember op;
      std::vector<Type> params;
      Type result;
      bool owned;
    };
    static const Row kRows[] = {
        {Type::Picture, "width", PictureWidth, {}, Type::Integer, false},
        {Type::Picture, "height", PictureHeight, {}, Type::Integer, false},
        {Type::Picture, "graphics", PictureGraphics, {}, Type::Graphics, true},
        {Type::Graphics, "forecolor", GraphicsForeColorGet, {}, Type::Integer, false},
        {Type::Graphics, "textsize", GraphicsTextSizeGet, {}, Type::Integer, false},
        {Type::Graphics, "stringwidth", GraphicsStringWidth, {Type::String}, Type::Integer, false},
        {Type::Graphics, "textheight", GraphicsTextHeight, {}, Type::Integer, false},
        {Type::Graphics, "textascent", GraphicsTextAscent, {}, Type::Integer, false},
        {Type::Graphics,
         "fillrect",
         GraphicsFillRect,
         {Type::Integer, Type::Integer, Type::Integer, Type::Integer},
         Type::Void,
         false},
        {Type::Graphics,
         "drawpicture",
         GraphicsDrawPicture,
         {Type::Picture, Type::Integer, Type::Integer},
         Type::Void,
         false},
        {Type::Graphics,
         "drawstring",
         GraphicsDrawString,
         {Type::String, Type::Integer, Type::Integer},
         Type::Void,
         false},
        {Type::Graphics,
         "pixel",
         GraphicsPixelGet,
         {Type::Integer, Type::Integer},
         Type::Integer,
         false},
    };
    for (const Row& row : kRows) {
      if (row.on != t || member->name != row.name) continue;
      // Width() with empty parentheses is accepted as the same as Width; only real arguments to a
      // member without parameters are refused.
      if (row.params.empty() && parens && !args.empty()) {
        Error(member->at, member->text + " takes no arguments");
        return {};
      }
      if (!CheckCount(member, args.size(), row.params.size(), row.params.size())) return {};
      for (size_t k = 0; k < args.size(); k++)
        Expect(args[k], row.params[k], "argument " + std::to_string(k + 1) + " of " + member->text);
      Emit(HostOp, row.op);
      return {row.result, row.owned};
    }
    UnknownMember(member, t);
    return {};
  }

  const Module& m_;
  Diagnostics& d_;
  Program& p_;
  // Keyed by the lower-case name, as are the two maps below. Holds the module's variables and
  // constants as well as the controls.
  std::map<std::string, Var> globals_;
  std::map<std::string, int> procIndex_;
  std::map<std::string, int> controlNames_;
  Scope scope_;
  Var resultVar_;
  std::vector<int> lockArgs_;
};

}  // namespace

// Returns a program even when there were mistakes, and its code may then be incomplete. The caller
// must look at the diagnostics before using it. The module must outlive the call only, as far as
// the compiler itself is concerned, since it keeps just a reference while running.
std::unique_ptr<Program> Compile(const Module& module, Diagnostics& diagnostics) {
  auto program = std::make_unique<Program>();
  Compiler(module, diagnostics, *program).Run();
  return program;
}

}  // namespace basic
