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

std::unordered_map<HostObject, Handlers>& AllHandlers() {
  static auto* handlers = new std::unordered_map<HostObject, Handlers>;
  return *handlers;
}

Handlers* HandlersOf(HostObject control) {
  auto it = AllHandlers().find(control);
  return it == AllHandlers().end() ? nullptr : &it->second;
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
  size_t paren = declaration.find('(');
  std::string name, type;
  SplitAs(declaration.substr(0, paren), &name, &type);
  return name;
}

enum ValueType { TypeNone, TypeInteger, TypeBoolean, TypeObject, TypeUnknown };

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
      SplitAs(" " + rest, &nothing, &resultType);
      if (!nothing.empty() || resultType.empty()) s.valid = false;
    }
    if (!Trim(list).empty()) {
      size_t start = 0;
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

// Calls fn(instance, args...) with each argument passed as an int32_t or a
// HostObject as its parameter is declared; up to four arguments.
template <typename R, typename... A>
R Invoke(void* fn, HostObject self, const Signature& s, const std::vector<Value>& v, A... a) {
  const size_t n = sizeof...(A);
  if (n == s.parameters.size()) return reinterpret_cast<R (*)(HostObject, A...)>(fn)(self, a...);
  if constexpr (sizeof...(A) < 4) {
    if (s.parameters[n] == TypeObject) return Invoke<R>(fn, self, s, v, a..., v[n].o);
    return Invoke<R>(fn, self, s, v, a..., v[n].i);
  }
  return R();
}

bool Fits(ValueType type, const Value& value) {
  return type == TypeObject ? value.kind == Value::Object : value.kind != Value::Object;
}

Object* FindInstance(HostObject instance, const char* who) {
  return FindKind(instance, KindInstance, who);
}

const PropertyEntry* FindProperty(Object* o, const std::string& name, const char* who) {
  const ClassInfo& c = ClassList()[o->classIndex];
  for (const PropertyEntry& row : c.properties) {
    if (row.name && SameName(row.name, name)) return &row;
  }
  Error(std::string(who) + ": " + c.name + " has no property " + name);
  return nullptr;
}

// The field behind a direct row, or null when it lies outside the data.
uint8_t* Field(Object* o, const PropertyEntry& row, ValueType type, const char* who) {
  size_t size = type == TypeBoolean ? 1 : type == TypeObject ? sizeof(HostObject) : 4;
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

void ForgetHandlers(HostObject control) { AllHandlers().erase(control); }
void ForgetAllHandlers() { AllHandlers().clear(); }

Value Get(HostObject instance, const std::string& property) {
  ScriptAccess access("Get", instance, &property);
  Object* o = FindInstance(instance, "Get");
  if (!o) return Value();
  const PropertyEntry* row = FindProperty(o, property, "Get");
  if (!row) return Value();
  ValueType type = TypeOf(row->type ? row->type : "");
  if (row->getter == DIRECT_ACCESSOR) {
    uint8_t* field = Field(o, *row, type, "Get");
    if (!field) return Value();
    if (type == TypeBoolean) {
      // A Boolean byte is 0 or 1; anything else is a field left unset.
      if (*field > 1)
        Error("Get: " + property + " holds the Boolean byte " + std::to_string(*field));
      return Value::Bool(*field != 0);
    }
    if (type == TypeObject) {
      HostObject value;
      std::memcpy(&value, field, sizeof value);
      return Value(value);
    }
    int32_t value;
    std::memcpy(&value, field, sizeof value);
    return Value(value);
  }
  if (!row->getter) {
    Error("Get: " + property + " cannot be read");
    return Value();
  }
  access.Leave();  // the getter is the module's
  if (type == TypeObject) {
    return Value(reinterpret_cast<PictureGetterFn>(row->getter)(instance, row->parameter));
  }
  int32_t value = reinterpret_cast<IntegerGetterFn>(row->getter)(instance, row->parameter);
  return type == TypeBoolean ? Value::Bool((value & 0xFF) != 0) : Value(value);
}

void Set(HostObject instance, const std::string& property, Value value) {
  ScriptAccess access("Set", instance, &property);
  Object* o = FindInstance(instance, "Set");
  if (!o) return;
  const PropertyEntry* row = FindProperty(o, property, "Set");
  if (!row) return;
  ValueType type = TypeOf(row->type ? row->type : "");
  if (!Fits(type, value)) {
    Error("Set: " + property + " is of type " + (row->type ? row->type : "?"));
    return;
  }
  int32_t number = type == TypeBoolean ? (value.i != 0) : value.i;
  if (row->setter == DIRECT_ACCESSOR) {
    uint8_t* field = Field(o, *row, type, "Set");
    if (!field) return;
    if (type == TypeBoolean) {
      *field = static_cast<uint8_t>(number);
    } else if (type == TypeObject) {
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
  if (!row->setter) {
    Error("Set: " + property + " cannot be written");
    return;
  }
  access.Leave();  // the setter is the module's
  if (type == TypeObject) {
    reinterpret_cast<PictureSetterFn>(row->setter)(instance, row->parameter, value.o);
  } else {
    reinterpret_cast<IntegerSetterFn>(row->setter)(instance, row->parameter, number);
  }
}

Value Call(HostObject instance, const std::string& method, std::vector<Value> args) {
  ScriptAccess access("Call", instance, &method);
  Object* o = FindInstance(instance, "Call");
  if (!o) return Value();
  const ClassInfo& c = ClassList()[o->classIndex];
  const MethodInfo* row = nullptr;
  for (const MethodInfo& m : c.methods) {
    if (SameName(DeclaredName(m.declaration), method)) {
      row = &m;
      break;
    }
  }
  if (!row || !row->function) {
    Error("Call: " + c.name + " has no method " + method);
    return Value();
  }
  Signature s = Parse(row->declaration);
  if (!s.valid || s.parameters.size() > 4) {
    Error("Call: cannot call \"" + row->declaration + "\"");
    return Value();
  }
  if (args.size() != s.parameters.size()) {
    Error("Call: " + method + " takes " + std::to_string(s.parameters.size()) + " arguments, not " +
          std::to_string(args.size()));
    return Value();
  }
  for (size_t i = 0; i < args.size(); i++) {
    if (!Fits(s.parameters[i], args[i])) {
      Error("Call: argument " + std::to_string(i + 1) + " of " + method + " has the wrong type");
      return Value();
    }
  }
  access.Leave();  // the method is the module's
  switch (s.result) {
    case TypeObject:
      return Value(Invoke<HostObject>(row->function, instance, s, args));
    case TypeBoolean:
      return Value::Bool(Invoke<uint8_t>(row->function, instance, s, args) != 0);
    case TypeInteger:
      return Value(Invoke<int32_t>(row->function, instance, s, args));
    default:
      Invoke<void>(row->function, instance, s, args);
      return Value();
  }
}

void OnNextFrame(HostObject control, std::function<void()> handler) {
  if (FindInstance(control, "OnNextFrame")) AllHandlers()[control].nextFrame = std::move(handler);
}

void OnPaintTile(HostObject control,
                 std::function<void(HostObject graphics, int column, int row)> handler) {
  if (FindInstance(control, "OnPaintTile")) AllHandlers()[control].paintTile = std::move(handler);
}

void OnCollision(HostObject control, std::function<void(HostObject s1, HostObject s2)> handler) {
  if (FindInstance(control, "OnCollision")) AllHandlers()[control].collision = std::move(handler);
}

namespace {

// The handlers the plug-in calls. Each finds the script's function anew and
// calls a copy, so that a handler may replace or remove itself.
void NextFrameTrampoline(HostObject control) {
  if (!FindInstance(control, "NextFrame handler")) return;
  // Copies, so that a watcher or handler may replace itself.
  std::function<void(HostObject)> begins = CurrentWatchers().frameBegins;
  if (begins) begins(control);
  Handlers* h = HandlersOf(control);
  if (h && h->nextFrame) {
    std::function<void()> handler = h->nextFrame;
    handler();
  }
  std::function<void(HostObject)> done = CurrentWatchers().frameScriptDone;
  if (done) done(control);
}

void PaintTileTrampoline(HostObject control, HostObject graphics, int32_t column, int32_t row) {
  if (!FindInstance(control, "PaintTile handler")) return;
  Handlers* h = HandlersOf(control);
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
