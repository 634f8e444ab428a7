// Scripts' access to instances: properties and methods through the rows the
// plug-in registered, and event handlers found through GetEventInstance.
#include <cstring>
#include <unordered_map>

#include "host/internal.h"

namespace host {

namespace {

struct Handlers {
  std::function<void()> nextFrame;
  std::function<void(HostObject, int, int)> paintTile;
  std::function<void(HostObject, HostObject)> collision;
};

// An unordered_map does not move its elements when it grows, so a Handlers pointer stays good
// until its control is erased.
std::unordered_map<HostObject, Handlers>& AllHandlers() {
  static auto* handlers = new std::unordered_map<HostObject, Handlers>;
  return *handlers;
}

// Events come in long runs from one control: the last answer is kept until
// the map gains or loses a control.
struct LastHandlers {
  HostObject control = nullptr;
  Handlers* handlers = nullptr;
  bool valid = false;
};
LastHandlers sLastHandlers;

void HandlersChanged() { sLastHandlers.valid = false; }

// Forgetting the last answer comes first: it may be a null for this very control, which the entry
// created here makes wrong.
Handlers& HandlersToSet(HostObject control) {
  HandlersChanged();
  return AllHandlers()[control];
}

Handlers* HandlersOf(HostObject control) {
  LastHandlers& last = sLastHandlers;
  if (last.valid && last.control == control) return last.handlers;
  auto it = AllHandlers().find(control);
  last = {control, it == AllHandlers().end() ? nullptr : &it->second, true};
  return last.handlers;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Splits "left as right" at its last " as " (any case); right is empty when
// there is none.
void SplitAs(const std::string& text, std::string* left, std::string* right) {
  // Lowering keeps the length, so a position found in the copy holds in text too. Taking the last
  // " as " splits "a as b as Integer" into "a as b" and "Integer".
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lower.rfind(" as ");
  if (at == std::string::npos) {
    *left = Trim(text);
    right->clear();
  } else {
    *left = Trim(text.substr(0, at));
    *right = Trim(text.substr(at + 4));
  }
}

// The name of a declaration: what stands before "(" or " as ".
std::string DeclaredName(const std::string& declaration) {
  // Without a parenthesis paren is npos and substr takes the whole text. "Move(dx as Integer) as
  // Boolean" is cut to "Move", and "Count as Integer" goes on to SplitAs, which leaves "Count".
  size_t paren = declaration.find('(');
  std::string name, type;
  SplitAs(declaration.substr(0, paren), &name, &type);
  return name;
}

enum ValueType { TypeNone, TypeInteger, TypeBoolean, TypeObject, TypeUnknown };

// TypeNone means no type was written, TypeUnknown one this code cannot pass. Parse refuses the
// unknown in a method, while PropertyOf lets KindOf read it as an Integer.
ValueType TypeOf(const std::string& name) {
  if (name.empty()) return TypeNone;
  if (SameName(name, "Integer")) return TypeInteger;
  if (SameName(name, "Boolean")) return TypeBoolean;
  if (SameName(name, "Picture") || SameName(name, "Sprite") || SameName(name, "Graphics")) {
    return TypeObject;
  }
  return TypeUnknown;
}

struct Signature {
  std::string name;
  std::vector<ValueType> parameters;
  ValueType result = TypeNone;
  bool valid = true;
};

// "Name(a as T, ...) as R", "Name as R" or "Name".
Signature Parse(const std::string& declaration) {
  // "Hit(s as Sprite, n as Integer) as Boolean" gives the name "Hit", the parameters TypeObject
  // and TypeInteger and the result TypeBoolean. With nothing after the list the result is
  // TypeNone.
  Signature s;
  size_t open = declaration.find('(');
  std::string resultType;
  if (open == std::string::npos) {
    SplitAs(declaration, &s.name, &resultType);
  } else {
    s.name = Trim(declaration.substr(0, open));
    size_t close = declaration.find(')', open);
    if (close == std::string::npos) {
      s.valid = false;
      return s;
    }
    std::string list = declaration.substr(open + 1, close - open - 1);
    std::string rest = Trim(declaration.substr(close + 1));
    if (!rest.empty()) {
      std::string nothing;
      // rest was trimmed, so "as Boolean" needs its leading space back for " as " to be found.
      // Text before it, or no type after it, makes the declaration invalid.
      SplitAs(" " + rest, &nothing, &resultType);
      if (!nothing.empty() || resultType.empty()) s.valid = false;
    }
    if (!Trim(list).empty()) {
      size_t start = 0;
      // start may equal the length: after the trailing comma of "a as Integer," one more, empty
      // parameter is read and makes the declaration invalid.
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string parameter =
            list.substr(start, comma == std::string::npos ? comma : comma - start);
        std::string name, type;
        SplitAs(parameter, &name, &type);
        ValueType t = TypeOf(type);
        if (name.empty() || t == TypeNone || t == TypeUnknown) s.valid = false;
        s.parameters.push_back(t);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
  }
  s.result = TypeOf(resultType);
  if (s.result == TypeUnknown) s.valid = false;
  return s;
}

// A type other than Picture, Sprite, Graphics or Boolean is read and written
// as an Integer.
Value::Kind KindOf(ValueType type) {
  // TypeNone becomes Integer too, which is why Method keeps hasResult beside result.
  return type == TypeObject ? Value::Object : type == TypeBoolean ? Value::Boolean : Value::Integer;
}

// Calls fn(instance, args...) with each argument passed as an int32_t or a
// HostObject as its parameter is declared; up to four arguments.
template <typename R, typename... A>
R Invoke(void* fn, HostObject self, const std::vector<Value::Kind>& parameters,
         const std::vector<Value>& v, A... a) {
  // n arguments are converted so far; each level appends the next one until the list is complete,
  // then casts fn to the type the arguments spell out. For parameters Object and Integer the calls
  // carry nothing, then v[0].o, then v[0].o and v[1].i, and fn is called as R(HostObject,
  // HostObject, int32_t). v must hold at least as many values as parameters, which Perform checks.
  const size_t n = sizeof...(A);
  if (n == parameters.size()) return reinterpret_cast<R (*)(HostObject, A...)>(fn)(self, a...);
  // The bound ends the compiler's recursion. Two choices at each of up to four places already make
  // 1 + 2 + 4 + 8 + 16 = 31 function types for every R.
  if constexpr (sizeof...(A) < 4) {
    if (parameters[n] == Value::Object) return Invoke<R>(fn, self, parameters, v, a..., v[n].o);
    return Invoke<R>(fn, self, parameters, v, a..., v[n].i);
  }
  return R();
}

// Integers and Booleans stand in for each other; an object goes only with an object, as a number
// must not be taken for a handle.
bool Fits(Value::Kind type, const Value& value) {
  return type == Value::Object ? value.kind == Value::Object : value.kind != Value::Object;
}

Object* FindInstance(HostObject instance, const char* who) {
  return FindKind(instance, KindInstance, who);
}

// The handle records the class index and session it was found in, for Usable to compare later. A
// name that is not found is not reported here: problem carries the message until the handle is
// used.
Property PropertyOf(int classIndex, const std::string& name) {
  Property p;
  p.name = name;
  p.classIndex = classIndex;
  p.session = CurrentSession();
  const ClassInfo& c = ClassList()[classIndex];
  for (const PropertyEntry& row : c.properties) {
    if (row.name && SameName(row.name, name)) {
      p.row = row;
      p.type = KindOf(TypeOf(row.type ? row.type : ""));
      return p;
    }
  }
  p.problem = c.name + " has no property " + name;
  return p;
}

Method MethodOf(int classIndex, const std::string& name) {
  Method m;
  m.name = name;
  m.classIndex = classIndex;
  m.session = CurrentSession();
  const ClassInfo& c = ClassList()[classIndex];
  const MethodInfo* row = nullptr;
  for (const MethodInfo& info : c.methods) {
    if (SameName(DeclaredName(info.declaration), name)) {
      row = &info;
      break;
    }
  }
  if (!row || !row->function) {
    m.problem = c.name + " has no method " + name;
    return m;
  }
  m.row = *row;
  Signature s = Parse(row->declaration);
  if (!s.valid || s.parameters.size() > 4) {
    m.problem = "cannot call \"" + row->declaration + "\"";
    return m;
  }
  for (ValueType type : s.parameters) m.parameters.push_back(KindOf(type));
  m.hasResult = s.result != TypeNone;
  m.result = KindOf(s.result);
  return m;
}

// A handle that names what it cannot find, unknown classes included.
template <typename Handle>
Handle Unusable(const std::string& name, const std::string& problem) {
  Handle h;
  h.name = name;
  h.problem = problem;
  h.session = CurrentSession();
  return h;
}

// Records why a handle cannot be used on the instance, if it cannot.
template <typename Handle>
bool Usable(const Object* o, const Handle& h, const char* who) {
  // The order matters: a handle with a problem may have no usable class index, and one from before
  // Reset may index a class list that has since been emptied. After both checks
  // ClassList()[h.classIndex] can be relied on for the message below.
  if (!h.problem.empty()) {
    Error(std::string(who) + ": " + h.problem);
    return false;
  }
  if (h.session != CurrentSession()) {
    Error(std::string(who) + ": the handle of " + h.name + " was found before Reset");
    return false;
  }
  if (o->classIndex != h.classIndex) {
    Error(std::string(who) + ": " + h.name + " of " + ClassList()[h.classIndex].name + " used on " +
          Describe(o));
    return false;
  }
  return true;
}

// The field behind a direct row, or null when it lies outside the data.
uint8_t* Field(Object* o, const PropertyEntry& row, Value::Kind type, const char* who) {
  // The end of the field must not pass dataSize: with 12 bytes of data a 4-byte field fits at 8,
  // since 8 + 4 = 12, but not at 9. The sign is tested first because -4 would become huge as a
  // size_t and wrap to 0 in the sum.
  size_t size = type == Value::Boolean ? 1 : type == Value::Object ? sizeof(HostObject) : 4;
  if (row.parameter < 0 || static_cast<size_t>(row.parameter) + size > o->dataSize) {
    Error(std::string(who) + ": field of " + row.name + " at " + std::to_string(row.parameter) +
          " lies outside the instance data");
    return nullptr;
  }
  return o->Data() + row.parameter;
}

}  // namespace

EventKind EventKindOf(const std::string& declaration) {
  std::string name = DeclaredName(declaration);
  if (SameName(name, "NextFrame")) return EventNextFrame;
  if (SameName(name, "PaintTile")) return EventPaintTile;
  if (SameName(name, "Collision")) return EventCollision;
  return EventUnhandled;
}

void ForgetHandlers(HostObject control) {
  // The remembered pointer may lead into the entry erased next.
  HandlersChanged();
  AllHandlers().erase(control);
}

void ForgetAllHandlers() {
  HandlersChanged();
  AllHandlers().clear();
}

namespace {

// Each leaves the script's access before the module's code runs: what the
// getter, setter or method records is not the script's.
Value Read(Object* o, HostObject instance, const Property& p, ScriptAccess& access) {
  // parameter has two meanings: for a direct row it is the field's offset in the instance data,
  // for a row with a getter it is a number passed through to that getter.
  const PropertyEntry& row = p.row;
  if (row.getter == DIRECT_ACCESSOR) {
    uint8_t* field = Field(o, row, p.type, "Get");
    if (!field) return Value();
    if (p.type == Value::Boolean) {
      // A Boolean byte is 0 or 1; anything else is a field left unset.
      if (*field > 1) Error("Get: " + p.name + " holds the Boolean byte " + std::to_string(*field));
      return Value::Bool(*field != 0);
    }
    if (p.type == Value::Object) {
      HostObject value;
      std::memcpy(&value, field, sizeof value);
      return Value(value);
    }
    int32_t value;
    std::memcpy(&value, field, sizeof value);
    return Value(value);
  }
  if (!row.getter) {
    Error("Get: " + p.name + " cannot be read");
    return Value();
  }
  access.Leave();
  if (p.type == Value::Object) {
    return Value(reinterpret_cast<PictureGetterFn>(row.getter)(instance, row.parameter));
  }
  // Booleans are fetched through the integer signature as well. A getter returning a single byte
  // may leave the rest of the register undefined, so just the low byte counts: 0x1200 is false,
  // 0x1201 true.
  int32_t value = reinterpret_cast<IntegerGetterFn>(row.getter)(instance, row.parameter);
  return p.type == Value::Boolean ? Value::Bool((value & 0xFF) != 0) : Value(value);
}

void Write(Object* o, HostObject instance, const Property& p, const Value& value,
           ScriptAccess& access) {
  const PropertyEntry& row = p.row;
  if (!Fits(p.type, value)) {
    Error("Set: " + p.name + " is of type " + (row.type ? row.type : "?"));
    return;
  }
  // A Boolean is brought to 0 or 1 here, so that setting 5 stores 1 and Read does not complain
  // about the byte.
  int32_t number = p.type == Value::Boolean ? (value.i != 0) : value.i;
  if (row.setter == DIRECT_ACCESSOR) {
    uint8_t* field = Field(o, row, p.type, "Set");
    if (!field) return;
    if (p.type == Value::Boolean) {
      *field = static_cast<uint8_t>(number);
    } else if (p.type == Value::Object) {
      // The field holds the host's reference to its value.
      HostObject old;
      std::memcpy(&old, field, sizeof old);
      // The new reference is taken before the old one is dropped: when both are the same object,
      // dropping first could take away its last reference. The field is changed in between, so it
      // does not hold the old object once that reference is gone.
      AddReference(value.o, "Set");
      std::memcpy(field, &value.o, sizeof value.o);
      DropReference(old, "Set");
    } else {
      std::memcpy(field, &number, sizeof number);
    }
    return;
  }
  if (!row.setter) {
    Error("Set: " + p.name + " cannot be written");
    return;
  }
  access.Leave();
  if (p.type == Value::Object) {
    reinterpret_cast<PictureSetterFn>(row.setter)(instance, row.parameter, value.o);
  } else {
    reinterpret_cast<IntegerSetterFn>(row.setter)(instance, row.parameter, number);
  }
}

Value Perform(HostObject instance, const Method& m, const std::vector<Value>& args,
              ScriptAccess& access) {
  // Invoke indexes args by parameter and takes .o or .i by the declared kind without looking, so
  // count and kinds are settled here before the module's code runs.
  if (args.size() != m.parameters.size()) {
    Error("Call: " + m.name + " takes " + std::to_string(m.parameters.size()) + " arguments, not " +
          std::to_string(args.size()));
    return Value();
  }
  for (size_t i = 0; i < args.size(); i++) {
    if (!Fits(m.parameters[i], args[i])) {
      Error("Call: argument " + std::to_string(i + 1) + " of " + m.name + " has the wrong type");
      return Value();
    }
  }
  access.Leave();
  void* fn = m.row.function;
  if (!m.hasResult) {
    Invoke<void>(fn, instance, m.parameters, args);
    return Value();
  }
  // The result kind picks the function type fn is called as. A Boolean result is one byte, so it
  // is read as uint8_t and the rest of the register is ignored.
  switch (m.result) {
    case Value::Object:
      return Value(Invoke<HostObject>(fn, instance, m.parameters, args));
    case Value::Boolean:
      return Value::Bool(Invoke<uint8_t>(fn, instance, m.parameters, args) != 0);
    default:
      return Value(Invoke<int32_t>(fn, instance, m.parameters, args));
  }
}

}  // namespace

Property FindProperty(const std::string& className, const std::string& property) {
  int index = ClassIndex(className);
  if (index < 0) return Unusable<Property>(property, "no class named " + className);
  return PropertyOf(index, property);
}

// Once found, the handle serves other instances of the same class too, until Reset.
Property FindProperty(HostObject instance, const std::string& property) {
  ScriptAccess access("FindProperty", instance, &property);
  Object* o = FindInstance(instance, "FindProperty");
  if (!o) return Unusable<Property>(property, property + " was looked up on no instance");
  return PropertyOf(o->classIndex, property);
}

Method FindMethod(const std::string& className, const std::string& method) {
  int index = ClassIndex(className);
  if (index < 0) return Unusable<Method>(method, "no class named " + className);
  return MethodOf(index, method);
}

Method FindMethod(HostObject instance, const std::string& method) {
  ScriptAccess access("FindMethod", instance, &method);
  Object* o = FindInstance(instance, "FindMethod");
  if (!o) return Unusable<Method>(method, method + " was looked up on no instance");
  return MethodOf(o->classIndex, method);
}

Value Get(HostObject instance, const Property& property) {
  ScriptAccess access("Get", instance, &property.name);
  Object* o = FindInstance(instance, "Get");
  return o && Usable(o, property, "Get") ? Read(o, instance, property, access) : Value();
}

void Set(HostObject instance, const Property& property, Value value) {
  ScriptAccess access("Set", instance, &property.name);
  Object* o = FindInstance(instance, "Set");
  if (o && Usable(o, property, "Set")) Write(o, instance, property, value, access);
}

Value Call(HostObject instance, const Method& method, std::vector<Value> args) {
  ScriptAccess access("Call", instance, &method.name);
  Object* o = FindInstance(instance, "Call");
  return o && Usable(o, method, "Call") ? Perform(instance, method, args, access) : Value();
}

// By name: the handle found for this one use.

Value Get(HostObject instance, const std::string& property) {
  ScriptAccess access("Get", instance, &property);
  Object* o = FindInstance(instance, "Get");
  if (!o) return Value();
  Property p = PropertyOf(o->classIndex, property);
  return Usable(o, p, "Get") ? Read(o, instance, p, access) : Value();
}

void Set(HostObject instance, const std::string& property, Value value) {
  ScriptAccess access("Set", instance, &property);
  Object* o = FindInstance(instance, "Set");
  if (!o) return;
  Property p = PropertyOf(o->classIndex, property);
  if (Usable(o, p, "Set")) Write(o, instance, p, value, access);
}

Value Call(HostObject instance, const std::string& method, std::vector<Value> args) {
  ScriptAccess access("Call", instance, &method);
  Object* o = FindInstance(instance, "Call");
  if (!o) return Value();
  // Compares names row by row and parses the declaration again on each call; a Method from
  // FindMethod has this done once.
  Method m = MethodOf(o->classIndex, method);
  return Usable(o, m, "Call") ? Perform(instance, m, args, access) : Value();
}

void OnNextFrame(HostObject control, std::function<void()> handler) {
  // Replaces an earlier handler, and an empty function takes it away. Anything that is not an
  // instance gets no entry.
  if (FindInstance(control, "OnNextFrame")) HandlersToSet(control).nextFrame = std::move(handler);
}

void OnPaintTile(HostObject control,
                 std::function<void(HostObject graphics, int column, int row)> handler) {
  if (FindInstance(control, "OnPaintTile")) HandlersToSet(control).paintTile = std::move(handler);
}

void OnCollision(HostObject control, std::function<void(HostObject s1, HostObject s2)> handler) {
  if (FindInstance(control, "OnCollision")) HandlersToSet(control).collision = std::move(handler);
}

namespace {

// The handlers the plug-in calls. Each finds the script's function anew and
// calls a copy, so that a handler may replace or remove itself.
void NextFrameTrampoline(HostObject control) {
  if (!FindInstance(control, "NextFrame handler")) return;
  // Copies, so that a watcher or handler may replace itself.
  std::function<void(HostObject)> begins = CurrentWatchers().frameBegins;
  if (begins) begins(control);
  // Looked up after frameBegins has run, as that watcher may set or remove handlers.
  Handlers* h = HandlersOf(control);
  if (h && h->nextFrame) {
    std::function<void()> handler = h->nextFrame;
    handler();
  }
  // Read again, not kept from above, since the handler may have changed the watchers. It runs even
  // when the script has no handler for the frame.
  std::function<void(HostObject)> done = CurrentWatchers().frameScriptDone;
  if (done) done(control);
}

void PaintTileTrampoline(HostObject control, HostObject graphics, int32_t column, int32_t row) {
  if (!FindInstance(control, "PaintTile handler")) return;
  Handlers* h = HandlersOf(control);
  // The handler may have been removed since the plug-in fetched this address, so its absence is
  // not an error.
  if (!h || !h->paintTile) return;
  std::function<void(HostObject, int, int)> handler = h->paintTile;
  handler(graphics, column, row);
}

void CollisionTrampoline(HostObject control, HostObject sprite1, HostObject sprite2) {
  if (!FindInstance(control, "Collision handler")) return;
  Handlers* h = HandlersOf(control);
  if (!h || !h->collision) return;
  std::function<void(HostObject, HostObject)> handler = h->collision;
  handler(sprite1, sprite2);
}

}  // namespace

// Answers with one of three trampolines, or null when the script handles no such event. The same
// trampoline serves all controls: the control comes back as its first argument, and that finds the
// handler.
void* HostGetEventInstance(HostObject control, uint32_t token) {
  Object* o = FindInstance(control, "GetEventInstance");
  if (!o) return nullptr;
  const ClassInfo& c = ClassList()[o->classIndex];
  // Tokens are searched in the control's own class, so one that belongs to another class is an
  // error even though it was handed out.
  size_t row = 0;
  while (row < c.events.size() && c.events[row].token != token) row++;
  if (row == c.events.size()) {
    Error("GetEventInstance: " + std::to_string(token) + " is no event token of " + c.name);
    return nullptr;
  }
  EventKind kind = ClassCodes()[o->classIndex].eventKinds[row];
  // A runner that watches frames sees every frame step.
  if (kind == EventNextFrame && WatchesFrames())
    return reinterpret_cast<void*>(NextFrameHandler(&NextFrameTrampoline));
  Handlers* h = HandlersOf(control);
  if (!h) return nullptr;
  switch (kind) {
    case EventNextFrame:
      if (h->nextFrame) return reinterpret_cast<void*>(NextFrameHandler(&NextFrameTrampoline));
      break;
    case EventPaintTile:
      if (h->paintTile) return reinterpret_cast<void*>(PaintTileHandler(&PaintTileTrampoline));
      break;
    case EventCollision:
      if (h->collision) return reinterpret_cast<void*>(CollisionHandler(&CollisionTrampoline));
      break;
    case EventUnhandled:
      break;
  }
  return nullptr;
}

}  // namespace host
