// Scripts' access to instances: properties and methods through the rows the
// plug-in registered, and event handlers found through GetEventInstance.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "host/internal.h"
#include "host/keys.h"

namespace host {

namespace {

// Each handler lives in a block of its own, so that it stays where it is
// while it runs, whatever it does to its control's handlers.
template <typename F>
using HandlerSlot = std::unique_ptr<std::function<F>>;

struct Handlers {
  HandlerSlot<void()> nextFrame;
  HandlerSlot<void(HostObject, int, int)> paintTile;
  HandlerSlot<void(HostObject, HostObject)> collision;
};

// An unordered_map does not move its elements when it grows, so a Handlers pointer stays good
// until its control is erased.
std::unordered_map<HostObject, Handlers>& AllHandlers() {
  static auto* handlers = new std::unordered_map<HostObject, Handlers>;
  return *handlers;
}

// Handlers replaced or forgotten while handlers run wait here until none
// runs: a handler may replace or remove itself, or close its own control.
int sRunning = 0;
std::vector<std::shared_ptr<void>>* sRetired = nullptr;  // never destroyed

std::vector<std::shared_ptr<void>>& Retired() {
  if (!sRetired) sRetired = new std::vector<std::shared_ptr<void>>;
  return *sRetired;
}

struct Running {
  Running() { sRunning++; }
  ~Running() {
    if (--sRunning == 0 && sRetired && !sRetired->empty()) sRetired->clear();
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

template <typename F>
void Retire(HandlerSlot<F>& slot) {
  if (slot && sRunning) Retired().emplace_back(std::move(slot));
  slot.reset();
}

template <typename F>
void Replace(HandlerSlot<F>& slot, std::function<F> handler) {
  Retire(slot);
  if (handler) slot = std::make_unique<std::function<F>>(std::move(handler));
}

void RetireAll(Handlers& h) {
  Retire(h.nextFrame);
  Retire(h.paintTile);
  Retire(h.collision);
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

enum ValueType {
  TypeNone,
  TypeInteger,
  TypeBoolean,
  TypePicture,
  TypeSprite,
  TypeGraphics,
  TypeUnknown
};

ValueType TypeOf(const std::string& name) {
  if (name.empty()) return TypeNone;
  if (SameName(name, "Integer")) return TypeInteger;
  if (SameName(name, "Boolean")) return TypeBoolean;
  if (SameName(name, "Picture")) return TypePicture;
  if (SameName(name, "Sprite")) return TypeSprite;
  if (SameName(name, "Graphics")) return TypeGraphics;
  return TypeUnknown;
}

ObjectType ObjectTypeOf(ValueType type) {
  switch (type) {
    case TypePicture:
      return ObjectType::Picture;
    case TypeSprite:
      return ObjectType::Sprite;
    case TypeGraphics:
      return ObjectType::Graphics;
    default:
      return ObjectType::None;
  }
}

// A type other than Picture, Sprite, Graphics or Boolean is read and written
// as an Integer.
Value::Kind KindOf(ValueType type) {
  return ObjectTypeOf(type) != ObjectType::None ? Value::Object
         : type == TypeBoolean                  ? Value::Boolean
                                                : Value::Integer;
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

const char* KindName(Value::Kind kind) {
  return kind == Value::Object ? "an object" : kind == Value::Boolean ? "a Boolean" : "an Integer";
}

const char* TypeName(ObjectType type) {
  switch (type) {
    case ObjectType::Picture:
      return "a Picture";
    case ObjectType::Sprite:
      return "a Sprite";
    case ObjectType::Graphics:
      return "a Graphics object";
    case ObjectType::None:
      break;
  }
  return "an object";
}

// The tag of every object the type admits, but null.
uint64_t TagOf(ObjectType type) {
  const int session = CurrentSession();
  switch (type) {
    case ObjectType::Picture:
      return Tag(session, KindPicture, -1);
    case ObjectType::Sprite:
      return Tag(session, KindInstance, gSession.spriteClass);
    case ObjectType::Graphics:
      return Tag(session, KindGraphics, -1);
    case ObjectType::None:
      break;
  }
  return 0;
}

// Whether the object is one the type admits; records why not, in the words
// of who. Kept out of the callers' fast paths.
__attribute__((noinline)) bool Admits(ObjectType type, HostObject value, const std::string& who) {
  if (!value) {
    if (type != ObjectType::Graphics) return true;
    Error(who + ": null for " + TypeName(type));
    return false;
  }
  const uint64_t tag = TagOf(type);
  if (Tagged(value, tag) || type == ObjectType::None) return true;
  const Object* o = Find(value, who.c_str());  // unknown, freed, from before Reset
  if (!o) return false;
  // Without a class named Sprite the host cannot tell one: any instance is.
  if (type == ObjectType::Sprite && gSession.spriteClass < 0 && o->kind == KindInstance) {
    return true;
  }
  Error(who + ": " + TypeName(type) + " expected, given " + Describe(o));
  return false;
}

// The member of the class named most nearly as name, within a typing slip
// or two (letters swapped, missed, doubled or wrong); empty when none is.
std::string Nearest(const std::string& name, const std::vector<std::string>& members) {
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  const size_t most = std::max<size_t>(1, name.size() / 4);
  std::string best;
  size_t bestDistance = most + 1;
  for (const std::string& m : members) {
    // Optimal string alignment distance, rows of the table kept three at a time.
    const size_t n = name.size(), k = m.size();
    std::vector<size_t> before(k + 1), previous(k + 1), row(k + 1);
    for (size_t j = 0; j <= k; j++) previous[j] = j;
    for (size_t i = 1; i <= n; i++) {
      row[0] = i;
      for (size_t j = 1; j <= k; j++) {
        const bool same = lower(name[i - 1]) == lower(m[j - 1]);
        row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
        if (i > 1 && j > 1 && lower(name[i - 1]) == lower(m[j - 2]) &&
            lower(name[i - 2]) == lower(m[j - 1]))
          row[j] = std::min(row[j], before[j - 2] + 1);
      }
      before.swap(previous);
      previous.swap(row);
    }
    if (previous[k] < bestDistance && previous[k] < n) {
      bestDistance = previous[k];
      best = m;
    }
  }
  return best;
}

Object* FindInstance(HostObject instance, const char* who) {
  return FindKind(instance, KindInstance, who);
}

Property PropertyOf(int classIndex, const std::string& name) {
  Property p;
  p.name = name;
  p.classIndex = classIndex;
  p.session = CurrentSession();
  const ClassInfo& c = ClassList()[classIndex];
  for (const PropertyEntry& row : c.properties) {
    if (row.name && SameName(row.name, name)) {
      p.row = row;
      const ValueType type = TypeOf(row.type ? row.type : "");
      p.type = KindOf(type);
      p.objectType = ObjectTypeOf(type);
      return p;
    }
  }
  p.problem = c.name + " has no property " + name;
  std::vector<std::string> names;
  for (const PropertyEntry& row : c.properties) {
    if (row.name) names.push_back(row.name);
  }
  p.suggestion = Nearest(name, names);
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
    std::vector<std::string> names;
    for (const MethodInfo& info : c.methods) {
      if (info.function && &info != row) names.push_back(DeclaredName(info.declaration));
    }
    m.suggestion = Nearest(name, names);
    return m;
  }
  m.row = *row;
  Declaration d = ParseDeclaration(row->declaration);
  ValueType result = TypeOf(d.resultType);
  bool callable = d.valid && d.parameterTypes.size() <= 4 && result != TypeUnknown;
  for (const std::string& type : d.parameterTypes)
    callable = callable && TypeOf(type) != TypeUnknown;  // never empty when valid
  if (!callable) {
    m.problem = "cannot call \"" + row->declaration + "\"";
    return m;
  }
  for (const std::string& name : d.parameterTypes) {
    ValueType type = TypeOf(name);
    m.parameters.push_back(KindOf(type));
    m.objectTypes.push_back(ObjectTypeOf(type));
  }
  m.hasResult = result != TypeNone;
  m.result = KindOf(result);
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
bool Usable(const Object* o, const Handle& h, const char* who, ScriptAccess& access) {
  if (!h.problem.empty()) {
    if (!h.suggestion.empty()) access.Suggest(h.suggestion);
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

size_t FieldSize(Value::Kind type) {
  return type == Value::Boolean ? 1 : type == Value::Object ? sizeof(HostObject) : 4;
}

// The field behind a direct row, or null when it lies outside the data.
uint8_t* Field(Object* o, const PropertyEntry& row, Value::Kind type, const char* who) {
  if (row.parameter < 0 || static_cast<size_t>(row.parameter) + FieldSize(type) > o->dataSize) {
    Error(std::string(who) + ": field of " + row.name + " at " + std::to_string(row.parameter) +
          " lies outside the instance data");
    return nullptr;
  }
  return o->Data() + row.parameter;
}

// The instance's slot when the handle, of an Integer or Boolean row, may be
// used on it, as far as the checks of hot paths can tell with no name and no
// record; else null.
const ObjectSlot* QuickSlot(HostObject instance, const Property& p) {
  if (p.type == Value::Object || !p.problem.empty()) return nullptr;
  const ObjectSlot* slot = SlotFor(instance);
  return slot && slot->tag == Tag(p.session, KindInstance, p.classIndex) ? slot : nullptr;
}

// The field of a direct row on an instance the handle may be used on: what a
// compiled script's member access pays. Null when anything needs a closer
// look.
uint8_t* QuickField(HostObject instance, const Property& p, void* accessor) {
  const ObjectSlot* slot = accessor == DIRECT_ACCESSOR ? QuickSlot(instance, p) : nullptr;
  if (!slot || p.row.parameter < 0 ||
      static_cast<size_t>(p.row.parameter) + FieldSize(p.type) > slot->dataSize)
    return nullptr;
  return static_cast<uint8_t*>(instance) + kHeaderSize + p.row.parameter;
}

// Whether the row's accessor is a function of the module that the handle may
// call on the instance straight away.
bool IsQuickAccessor(HostObject instance, const Property& p, void* accessor) {
  return accessor && accessor != DIRECT_ACCESSOR && QuickSlot(instance, p);
}

}  // namespace

Declaration ParseDeclaration(const std::string& declaration) {
  Declaration d;
  size_t open = declaration.find('(');
  if (open == std::string::npos) {
    SplitAs(declaration, &d.name, &d.resultType);
    return d;
  }
  d.name = Trim(declaration.substr(0, open));
  size_t close = declaration.find(')', open);
  if (close == std::string::npos) {
    d.valid = false;
    return d;
  }
  std::string rest = Trim(declaration.substr(close + 1));
  if (!rest.empty()) {
    std::string nothing;
    SplitAs(" " + rest, &nothing, &d.resultType);
    if (!nothing.empty() || d.resultType.empty()) d.valid = false;
  }
  std::string list = declaration.substr(open + 1, close - open - 1);
  if (Trim(list).empty()) return d;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string name, type;
    SplitAs(list.substr(start, comma == std::string::npos ? comma : comma - start), &name, &type);
    if (name.empty() || type.empty()) d.valid = false;
    d.parameterTypes.push_back(type);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return d;
}

EventKind EventKindOf(const std::string& declaration) {
  std::string name = DeclaredName(declaration);
  if (SameName(name, "NextFrame")) return EventNextFrame;
  if (SameName(name, "PaintTile")) return EventPaintTile;
  if (SameName(name, "Collision")) return EventCollision;
  return EventUnhandled;
}

void ForgetHandlers(HostObject control) {
  auto it = AllHandlers().find(control);
  if (it == AllHandlers().end()) return;
  HandlersChanged();
  RetireAll(it->second);
  AllHandlers().erase(it);
}

void ForgetAllHandlers() {
  HandlersChanged();
  for (auto& entry : AllHandlers()) RetireAll(entry.second);
  AllHandlers().clear();
}

bool HasCollisionHandler(HostObject control) {
  const Handlers* h = HandlersOf(control);
  return h && h->collision;
}

namespace {

// Each leaves the script's access before the module's code runs: what the
// getter, setter or method records is not the script's.
Value Read(Object* o, HostObject instance, const Property& p, ScriptAccess& access) {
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
      if (!Admits(p.objectType, value, "Get: the field of " + p.name)) return Value(nullptr);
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
  int32_t value = reinterpret_cast<IntegerGetterFn>(row.getter)(instance, row.parameter);
  return p.type == Value::Boolean ? Value::Bool((value & 0xFF) != 0) : Value(value);
}

void Write(Object* o, HostObject instance, const Property& p, const Value& value,
           ScriptAccess& access) {
  const PropertyEntry& row = p.row;
  if (value.kind != p.type) {
    Error("Set: " + p.name + " is of type " + (row.type ? row.type : "?") + ", given " +
          KindName(value.kind));
    return;
  }
  if (p.type == Value::Object && !Admits(p.objectType, value.o, "Set: " + p.name)) return;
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
  if (args.size() != m.parameters.size()) {
    Error("Call: " + m.name + " takes " + std::to_string(m.parameters.size()) + " arguments, not " +
          std::to_string(args.size()));
    return Value();
  }
  for (size_t i = 0; i < args.size(); i++) {
    const std::string which = "argument " + std::to_string(i + 1) + " of " + m.name;
    if (args[i].kind != m.parameters[i]) {
      Error("Call: " + which + " has the wrong type: " + KindName(m.parameters[i]) +
            " expected, given " + KindName(args[i].kind));
      return Value();
    }
    const ObjectType type = i < m.objectTypes.size() ? m.objectTypes[i] : ObjectType::None;
    if (args[i].kind == Value::Object && !Admits(type, args[i].o, "Call: " + which)) {
      return Value();
    }
  }
  access.Leave();
  void* fn = m.row.function;
  if (!m.hasResult) {
    Invoke<void>(fn, instance, m.parameters, args);
    return Value();
  }
  switch (m.result) {
    case Value::Object: {
      // The result's reference is the caller's.
      HostObject result = Invoke<HostObject>(fn, instance, m.parameters, args);
      if (result) GiveToScript(result);
      return Value(result);
    }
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

Property FindProperty(HostObject instance, const std::string& property) {
  ScriptAccess access("FindProperty", instance, &property, nullptr, nullptr, 0);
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
  ScriptAccess access("FindMethod", instance, &method, nullptr, nullptr, 0);
  Object* o = FindInstance(instance, "FindMethod");
  if (!o) return Unusable<Method>(method, method + " was looked up on no instance");
  return MethodOf(o->classIndex, method);
}

Value Get(HostObject instance, const Property& property, const char* file, int line) {
  if (const uint8_t* field = QuickField(instance, property, property.row.getter)) {
    if (property.type == Value::Integer) {
      int32_t value;
      std::memcpy(&value, field, sizeof value);
      return Value(value);
    }
    if (*field <= 1) return Value::Bool(*field != 0);
  } else if (IsQuickAccessor(instance, property, property.row.getter)) {
    const int32_t value =
        reinterpret_cast<IntegerGetterFn>(property.row.getter)(instance, property.row.parameter);
    return property.type == Value::Boolean ? Value::Bool((value & 0xFF) != 0) : Value(value);
  }
  ScriptAccess access("Get", instance, &property.name, nullptr, file, line);
  Object* o = FindInstance(instance, "Get");
  return o && Usable(o, property, "Get", access) ? Read(o, instance, property, access) : Value();
}

void Set(HostObject instance, const Property& property, Value value, const char* file, int line) {
  if (value.kind == property.type) {
    if (uint8_t* field = QuickField(instance, property, property.row.setter)) {
      if (value.kind == Value::Integer) {
        std::memcpy(field, &value.i, sizeof value.i);
      } else {
        *field = value.i != 0;
      }
      return;
    }
    if (IsQuickAccessor(instance, property, property.row.setter)) {
      const int32_t number = value.kind == Value::Boolean ? (value.i != 0) : value.i;
      reinterpret_cast<IntegerSetterFn>(property.row.setter)(instance, property.row.parameter,
                                                             number);
      return;
    }
  }
  ScriptAccess access("Set", instance, &property.name, nullptr, file, line);
  Object* o = FindInstance(instance, "Set");
  if (o && Usable(o, property, "Set", access)) Write(o, instance, property, value, access);
}

Value Call(HostObject instance, const Method& method, std::vector<Value> args, const char* file,
           int line) {
  ScriptAccess access("Call", instance, &method.name, nullptr, file, line);
  Object* o = FindInstance(instance, "Call");
  return o && Usable(o, method, "Call", access) ? Perform(instance, method, args, access) : Value();
}

// By name: the handle found for this one use.

Value Get(HostObject instance, const std::string& property, const char* file, int line) {
  ScriptAccess access("Get", instance, &property, nullptr, file, line);
  Object* o = FindInstance(instance, "Get");
  if (!o) return Value();
  Property p = PropertyOf(o->classIndex, property);
  return Usable(o, p, "Get", access) ? Read(o, instance, p, access) : Value();
}

void Set(HostObject instance, const std::string& property, Value value, const char* file,
         int line) {
  ScriptAccess access("Set", instance, &property, nullptr, file, line);
  Object* o = FindInstance(instance, "Set");
  if (!o) return;
  Property p = PropertyOf(o->classIndex, property);
  if (Usable(o, p, "Set", access)) Write(o, instance, p, value, access);
}

Value Call(HostObject instance, const std::string& method, std::vector<Value> args,
           const char* file, int line) {
  ScriptAccess access("Call", instance, &method, nullptr, file, line);
  Object* o = FindInstance(instance, "Call");
  if (!o) return Value();
  Method m = MethodOf(o->classIndex, method);
  return Usable(o, m, "Call", access) ? Perform(instance, m, args, access) : Value();
}

bool KeyTest(HostObject surface, Key key, const char* file, int line) {
  return Call(surface, "KeyTest", {key}, file, line).b();
}

namespace {

// The control a handler is set on, checked in the script's words.
Object* HandlerControl(HostObject control, const char* who, const char* file, int line) {
  ScriptAccess access(who, control, nullptr, nullptr, file, line);
  return FindInstance(control, who);
}

}  // namespace

void OnNextFrame(HostObject control, std::function<void()> handler, const char* file, int line) {
  if (HandlerControl(control, "OnNextFrame", file, line)) {
    Replace(HandlersToSet(control).nextFrame, std::move(handler));
  }
}

void OnPaintTile(HostObject control,
                 std::function<void(HostObject graphics, int column, int row)> handler,
                 const char* file, int line) {
  if (HandlerControl(control, "OnPaintTile", file, line)) {
    Replace(HandlersToSet(control).paintTile, std::move(handler));
  }
}

void OnCollision(HostObject control, std::function<void(HostObject s1, HostObject s2)> handler,
                 const char* file, int line) {
  ScriptAccess access("OnCollision", control, nullptr, nullptr, file, line);
  Object* c = FindInstance(control, "OnCollision");
  if (!c) return;
  if (handler && c->open && !c->collisionAtOpen) {
    Warn("OnCollision: #" + std::to_string(c->id) + " " + c->label +
         " opened without a Collision handler and looks for one only when it opens: this one is "
         "not raised before it opens again (set it before OpenWindow)");
  }
  Replace(HandlersToSet(control).collision, std::move(handler));
}

namespace {

__attribute__((noinline)) bool RaisedOnSlowly(HostObject control, const char* who) {
  return FindInstance(control, who) != nullptr;
}

// A handle the index found as asked, while the index stays as it was: the
// events of a run repeat their control, and a collision its first sprite.
struct Found {
  HostObject handle = nullptr;
  uint64_t asked = 0;  // the tag looked for, or the session
  uint64_t changes = 0;
};

inline bool FoundAgain(const Found& found, HostObject handle, uint64_t asked) {
  return handle && found.handle == handle && found.asked == asked &&
         found.changes == gObjects.changes;
}

// The control the plug-in raises an event on: a live instance.
inline bool RaisedOn(HostObject control, const char* who) {
  static Found last;
  const int session = CurrentSession();
  if (FoundAgain(last, control, session)) return true;
  const ObjectSlot* slot = SlotFor(control);
  if (slot && IsInstanceTag(slot->tag, session)) {
    last = {control, static_cast<uint64_t>(session), gObjects.changes};
    return true;
  }
  return RaisedOnSlowly(control, who);
}

inline bool SpriteArgument(HostObject sprite, uint64_t spriteTag, const char* who) {
  return !sprite || Tagged(sprite, spriteTag) || Admits(ObjectType::Sprite, sprite, who);
}

inline bool SpriteArgument(HostObject sprite, uint64_t spriteTag, const char* who, Found& last) {
  if (FoundAgain(last, sprite, spriteTag)) return true;
  if (!sprite || !Tagged(sprite, spriteTag)) return SpriteArgument(sprite, spriteTag, who);
  last = {sprite, spriteTag, gObjects.changes};
  return true;
}

// The handlers the plug-in calls. Each finds the script's function anew and
// calls it where it lives, so that a handler may replace or remove itself.
void NextFrameTrampoline(HostObject control) {
  if (!RaisedOn(control, "NextFrame handler")) return;
  // Copies, so that a watcher may replace itself.
  if (gSession.watchesFrames && CurrentWatchers().frameBegins) {
    std::function<void(HostObject)> begins = CurrentWatchers().frameBegins;
    begins(control);
  }
  Handlers* h = HandlersOf(control);
  if (h && h->nextFrame) {
    Running running;
    (*h->nextFrame)();
  }
  if (gSession.watchesFrames && CurrentWatchers().frameScriptDone) {
    std::function<void(HostObject)> done = CurrentWatchers().frameScriptDone;
    done(control);
  }
}

void PaintTileTrampoline(HostObject control, HostObject graphics, int32_t column, int32_t row) {
  if (!RaisedOn(control, "PaintTile handler")) return;
  Handlers* h = HandlersOf(control);
  if (!h || !h->paintTile) return;
  if (!Tagged(graphics, Tag(CurrentSession(), KindGraphics, -1)) &&
      !Admits(ObjectType::Graphics, graphics, "PaintTile handler: argument 1")) {
    return;
  }
  Running running;
  (*h->paintTile)(graphics, column, row);
}

void CollisionTrampoline(HostObject control, HostObject sprite1, HostObject sprite2) {
  if (!RaisedOn(control, "Collision handler")) return;
  Handlers* h = HandlersOf(control);
  if (!h || !h->collision) return;
  const uint64_t spriteTag = Tag(CurrentSession(), KindInstance, gSession.spriteClass);
  static Found first;
  if (!SpriteArgument(sprite1, spriteTag, "Collision handler: argument 1", first) ||
      !SpriteArgument(sprite2, spriteTag, "Collision handler: argument 2")) {
    return;
  }
  Running running;
  (*h->collision)(sprite1, sprite2);
}

// A surface that runs on a window no OpenWindow opened: told once.
void WarnUnopened(Object* control) {
  if (!control->window || control->window->everOpened || control->warnedUnopened) return;
  control->warnedUnopened = true;
  Warn("#" + std::to_string(control->id) + " " + control->label + " runs on window #" +
       std::to_string(control->window->id) +
       ", which was never opened: it draws, but raises no Collision (call OpenWindow before Run)");
}

}  // namespace

void* HostGetEventInstance(HostObject control, uint32_t token) {
  Object* o = FindInstance(control, "GetEventInstance");
  if (!o) return nullptr;
  const ClassInfo& c = ClassList()[o->classIndex];
  size_t row = 0;
  while (row < c.events.size() && c.events[row].token != token) row++;
  if (row == c.events.size()) {
    Error("GetEventInstance: " + std::to_string(token) + " is no event token of " + c.name);
    return nullptr;
  }
  EventKind kind = ClassCodes()[o->classIndex].eventKinds[row];
  if (kind == EventNextFrame) WarnUnopened(o);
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
