// Loading the plug-in, answering its host functions by name and reading the
// class and control records it registers.
#include <cstring>
#include <map>

#include "host/internal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace host {

namespace {

// What the plug-in has registered. classes and codes run in parallel: one index names the same
// class in both, so whatever adds, replaces or clears an entry must do it to both.
struct Registry {
  std::vector<ClassInfo> classes;
  std::vector<ClassCode> codes;
  std::map<std::string, int> resolveCounts;
  // Stays -1 until the plug-in calls RegisterPluginVersion.
  int interfaceVersion = -1;
  uint32_t nextToken = 0x4E560001;  // distinct across sessions
};

// Created on first use and never deleted, so it can be reached during static initialisation and
// while the process is exiting.
Registry& R() {
  static Registry* registry = new Registry;
  return *registry;
}

// Building a std::string from a null pointer is undefined, so null becomes the empty string.
std::string Text(const char* text) { return text ? text : ""; }

void RegisterPluginVersion(int32_t version) { R().interfaceVersion = version; }

double GetKXVersion() { return CurrentProfile().version; }

uint8_t InRuntime() { return CurrentProfile().runtime ? 1 : 0; }

// Rows are read as the host's version says the plug-in wrote them; NaN is
// not below 5.9, as the plug-in decides.
void ReadMethods(ClassInfo& info, const void* table, uint32_t count) {
  // The version picks the row layout: 5.5 gives 12-byte rows, 6.0 gives 16. A wrong choice would
  // misread every row after the first.
  info.methodRowSize = ReportedVersion() < 5.9 ? 12 : 16;
  info.methodTable = table;
  // A null table with a count of zero is an ordinary class without methods. With a count it is
  // reported, and the class is still registered, with no methods.
  if (count && !table) {
    Error(info.name + ": " + std::to_string(count) + " methods without a table");
    return;
  }
  for (uint32_t i = 0; i < count; i++) {
    if (info.methodRowSize == 16) {
      const MethodEntry& row = static_cast<const MethodEntry*>(table)[i];
      info.methods.push_back({row.function, row.function2, Text(row.declaration), row.flags});
    } else {
      const MethodEntry12& row = static_cast<const MethodEntry12*>(table)[i];
      // The short row carries no flags, so they read as 0.
      info.methods.push_back({row.function, row.function2, Text(row.declaration), 0});
    }
  }
}

// Copies the property rows and numbers the events. A missing property table does not keep the
// events from being read.
void ReadRows(ClassInfo& info, ClassCode& code, const PropertyEntry* properties,
              uint32_t propertyCount, EventEntry* events, uint32_t eventCount) {
  if (propertyCount && !properties) {
    Error(info.name + ": " + std::to_string(propertyCount) + " properties without a table");
  } else {
    info.properties.assign(properties, properties + propertyCount);
  }
  if (eventCount && !events) {
    Error(info.name + ": " + std::to_string(eventCount) + " events without a table");
    return;
  }
  for (uint32_t i = 0; i < eventCount; i++) {
    // The token is written into the plug-in's own table, which must therefore be writable, and the
    // same value is kept in info so that both sides agree on it.
    events[i].token = R().nextToken++;
    info.events.push_back({Text(events[i].declaration), events[i].token});
    // Pushed once per event, so eventKinds keeps the same indices as info.events.
    code.eventKinds.push_back(EventKindOf(info.events.back().declaration));
  }
}

// A name registered again, in any letter case, is reported and replaces the earlier entry at the
// same index, so indices already handed out still name that class.
void Add(ClassInfo info, const ClassCode& code) {
  Registry& r = R();
  int existing = ClassIndex(info.name);
  if (existing >= 0) {
    Error(info.name + " registered twice");
    r.classes[existing] = std::move(info);
    r.codes[existing] = code;
    return;
  }
  // Taken before the push, the size is the index the new class will get. The name must also be
  // read before info is moved from.
  if (SameName(info.name, "Sprite")) gSession.spriteClass = static_cast<int>(r.classes.size());
  r.classes.push_back(std::move(info));
  r.codes.push_back(code);
}

// The fields both kinds of definition record have, under the same names.
template <typename Record>
bool ReadRecord(Record* record, const char* registrar, ClassInfo& info, ClassCode& code) {
  if (!record || !record->name) {
    Error(std::string(registrar) + ": null record or name");
    return false;
  }
  // Set first because the error messages of ReadRows and ReadMethods begin with it.
  info.name = record->name;
  info.dataSize = record->dataSize;
  // Written back into the plug-in's record as well as into info, so both hold the same offset.
  record->dataOffset = kHeaderSize;
  info.dataOffset = kHeaderSize;
  ReadRows(info, code, record->properties, record->propertyCount, record->events,
           record->eventCount);
  ReadMethods(info, record->methods, record->methodCount);
  return true;
}

// Keeps a pointer to the record, not a copy, so the record has to outlive its entry.
void RegisterClassRecord(ClassDefinitionRecord* record) {
  ClassInfo info;
  ClassCode code;
  if (!ReadRecord(record, "PluginRegisterClass", info, code)) return;
  info.isControl = false;
  info.classRecord = record;
  info.controlRecord = nullptr;
  code.constructor = record->constructor;
  code.destructor = record->destructor;
  Add(std::move(info), code);
}

void RegisterControlRecord(ControlDefinitionRecord* record) {
  ClassInfo info;
  ClassCode code;
  if (!ReadRecord(record, "PluginRegisterControl", info, code)) return;
  info.isControl = true;
  info.classRecord = nullptr;
  info.controlRecord = record;
  // The table is copied by value. A control without one is reported but still added, with
  // behaviour left as ClassCode initialises it.
  if (record->behaviour) {
    code.behaviour = *record->behaviour;
  } else {
    Error(info.name + ": control without a behaviour table");
  }
  Add(std::move(info), code);
}

// Naming Fn at each use makes the compiler check the host function against the type the plug-in
// calls it by, before the cast to void* loses that type.
template <typename Fn>
void* Code(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

struct HostFunction {
  const char* name;
  void* function;
};

const HostFunction* Functions(size_t* count) {
  static const HostFunction functions[] = {
      {"RegisterPluginVersion", Code<RegisterPluginVersionFn>(&RegisterPluginVersion)},
      {"PluginRegisterClass", Code<PluginRegisterClassFn>(&RegisterClassRecord)},
      {"PluginRegisterControl", Code<PluginRegisterControlFn>(&RegisterControlRecord)},
      {"QORAGetKXVersion", Code<QORAGetKXVersionFn>(&GetKXVersion)},
      {"QORAinRuntime", Code<QORAinRuntimeFn>(&InRuntime)},
      {"QORALockObject", Code<QORALockObjectFn>(&HostLockObject)},
      {"QORAUnlockObject", Code<QORAUnlockObjectFn>(&HostUnlockObject)},
      {"lockPictureDescription", Code<lockPictureDescriptionFn>(&HostLockPictureDescription)},
      {"unlockPictureDescription", Code<unlockPictureDescriptionFn>(&HostUnlockPictureDescription)},
      {"drawPicturePrimitive", Code<drawPicturePrimitiveFn>(&HostDrawPicturePrimitive)},
      {"GetEventInstance", Code<GetEventInstanceFn>(&HostGetEventInstance)},
      {"GetControlBounds", Code<GetControlBoundsFn>(&HostGetControlBounds)},
      {"QORAGetControlGraphics", Code<QORAGetControlGraphicsFn>(&HostGetControlGraphics)},
      {"QORAGraphicsDC", Code<QORAGraphicsDCFn>(&HostGraphicsDC)},
      {"PluginNewInstance", Code<PluginNewInstanceFn>(&HostPluginNewInstance)},
      {"ctlPosSetter", Code<ctlPosSetterFn>(&HostCtlPosSetter)},
      {"pluginPictureGraphicsGetter",
       Code<pluginPictureGraphicsGetterFn>(&HostPictureGraphicsGetter)},
      {"newPicture", Code<newPictureFn>(&HostNewPicture)},
      {"QORALoadObjectMethod", Code<QORALoadObjectMethodFn>(&HostLoadObjectMethod)},
      {"QORASetPropValueInt", Code<QORASetPropValueIntFn>(&HostSetPropValueInt)},
  };
  *count = sizeof functions / sizeof functions[0];
  return functions;
}

}  // namespace

std::vector<ClassInfo>& ClassList() { return R().classes; }
std::vector<ClassCode>& ClassCodes() { return R().codes; }

// Returns the position in both ClassList and ClassCodes, or -1 when no name matches.
int ClassIndex(const std::string& name) {
  const std::vector<ClassInfo>& classes = R().classes;
  for (size_t i = 0; i < classes.size(); i++) {
    if (SameName(classes[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// nextToken is left alone so that tokens of the next session do not repeat earlier ones.
// spriteClass must go back to -1, or it would index an emptied list.
void ForgetClasses() {
  Registry& r = R();
  r.classes.clear();
  r.codes.clear();
  gSession.spriteClass = -1;
  r.resolveCounts.clear();
  r.interfaceVersion = -1;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    // std::tolower is undefined for negative values, hence the casts for bytes above 0x7F.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The lookup handed to the plug-in's main function. Names match exactly, including case, and null
// answers a name that is unknown or that the current profile withholds.
void* Resolve(const char* name) {
  if (!name) return nullptr;
  // Counted before any refusal, so ResolveCount also shows requests that were answered with null.
  R().resolveCounts[name]++;
  const Profile& profile = CurrentProfile();
  for (const std::string& missing : profile.missing) {
    if (missing == name) return nullptr;
  }
  if (!profile.hasVersion && std::strcmp(name, "QORAGetKXVersion") == 0) return nullptr;
  size_t count;
  const HostFunction* functions = Functions(&count);
  for (size_t i = 0; i < count; i++) {
    if (std::strcmp(functions[i].name, name) == 0) return functions[i].function;
  }
  return nullptr;
}

// Uses find because operator[] would add an entry for each name asked about.
int ResolveCount(const std::string& name) {
  auto it = R().resolveCounts.find(name);
  return it == R().resolveCounts.end() ? 0 : it->second;
}

// True means the entry point was found and has run, not that it registered anything.
bool LoadModule(const std::string& path) {
#ifdef _WIN32
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) return false;
  auto entry = reinterpret_cast<PluginMainFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "QORAPluginMain")));
#else
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return false;
  auto entry = reinterpret_cast<PluginMainFunction>(dlsym(module, "QORAPluginMain"));
#endif
  // The module stays loaded for the life of the process, as in the real host.
  if (!entry) return false;
  WatchCopies(module);
  entry(&Resolve);
  return true;
}

std::string ModulePath() {
#ifdef _WIN32
  char path[MAX_PATH];
  // A path that does not fit returns the full buffer size; it is then dropped rather than used cut
  // short.
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string file(path, length < sizeof path ? length : 0);
  const char* name = "KXSpriteSurface600.dll";
  const char* separators = "\\/";
#else
  char path[4096];
  // readlink adds no terminator and returns -1 on failure, so the string is built from the length,
  // and is empty on failure.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string file(path, length > 0 ? static_cast<size_t>(length) : 0);
  const char* name = "KXSpriteSurface600.so";
  const char* separators = "/";
#endif
  size_t slash = file.find_last_of(separators);
  // Keeps the directory with its separator: /opt/app/run gives /opt/app/KXSpriteSurface600.so.
  // Without a directory the bare name is returned.
  return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + name;
}

// Does LoadModule's last steps for an entry point the caller already has; null does nothing.
void StartModule(PluginMainFunction pluginMain) {
  if (!pluginMain) return;
  WatchCopies(nullptr);
  pluginMain(&Resolve);
}

int RegisteredInterfaceVersion() { return R().interfaceVersion; }

const std::vector<ClassInfo>& Classes() { return R().classes; }

// The pointer leads into the class vector, so a later registration or ForgetClasses can invalidate
// it.
const ClassInfo* FindClass(const std::string& name) {
  int index = ClassIndex(name);
  return index < 0 ? nullptr : &R().classes[index];
}

}  // namespace host
