// The binary interface between the host and the plug-in: the records that
// describe a class to the host, and the calling forms of every function the
// two hand each other. All functions use the default C calling convention.
// On win32 every word is 32 bits; on 64-bit native builds pointers and
// references are pointer-sized and everything else keeps its width.
#pragma once

#include <cstdint>

#include "platform/win32_api.h"

// Opaque reference to an object owned by the host.
typedef void* HostObject;

struct HostRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// Filled by the host; only width and height are read by the module.
struct PictureDescription {
  int32_t words[6];
  int32_t Width() const { return words[2]; }
  int32_t Height() const { return words[3]; }
};

typedef void* (*HostFunctionResolver)(const char* name);
typedef void (*PluginMainFunction)(HostFunctionResolver resolver);

// A property accessor of all ones: the host serves the field itself at the
// byte offset given by the row's parameter.
#define DIRECT_ACCESSOR ((void*)~(uintptr_t)0)

struct PropertyEntry {
  const char* group;
  const char* name;
  const char* type;  // "Integer", "Boolean" or "Picture"
  uint32_t flags;
  void* getter;
  void* setter;
  int32_t parameter;
  uint32_t reserved[3];
};

struct MethodEntry {
  void* function;
  void* function2;
  const char* declaration;
  uint32_t flags;
};

// The row form of hosts older than 5.9.
struct MethodEntry12 {
  void* function;
  void* function2;
  const char* declaration;
};

struct EventEntry {
  const char* declaration;
  uint32_t token;  // the host's word
};

struct ClassDefinitionRecord {
  uint32_t version;
  const char* name;
  const char* baseName;
  uint32_t dataSize;
  uint32_t dataOffset;  // the host's word
  void* constructor;
  void* destructor;
  PropertyEntry* properties;
  uint32_t propertyCount;
  void* methods;  // MethodEntry rows, or MethodEntry12 rows for an old host
  uint32_t methodCount;
  EventEntry* events;
  uint32_t eventCount;
  uint32_t more[13];
};

enum { BehaviourInitialise = 0, BehaviourRedraw = 2, BehaviourOpen = 9, BehaviourClose = 10 };

struct ControlBehaviourTable {
  void* slots[28];
};

struct ControlDefinitionRecord {
  uint32_t version;
  const char* name;
  uint32_t dataSize;
  uint32_t unused12;
  uint32_t resource1;
  uint32_t resource2;
  uint32_t defaultWidth;
  uint32_t defaultHeight;
  PropertyEntry* properties;
  uint32_t propertyCount;
  void* methods;
  uint32_t methodCount;
  EventEntry* events;
  uint32_t eventCount;
  ControlBehaviourTable* behaviour;
  uint32_t dataOffset;  // the host's word
  uint32_t more[7];
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PropertyEntry) == 40, "property row");
static_assert(sizeof(MethodEntry) == 16, "method row");
static_assert(sizeof(MethodEntry12) == 12, "old method row");
static_assert(sizeof(EventEntry) == 8, "event row");
static_assert(sizeof(ClassDefinitionRecord) == 26 * 4, "class record");
static_assert(sizeof(ControlDefinitionRecord) == 23 * 4, "control record");
static_assert(sizeof(ControlBehaviourTable) == 28 * 4, "behaviour table");
#endif

// Calling forms of the host functions, by the names the resolver answers.
typedef void (*RegisterPluginVersionFn)(int32_t version);
typedef void (*PluginRegisterClassFn)(ClassDefinitionRecord* record);
typedef void (*PluginRegisterControlFn)(ControlDefinitionRecord* record);
typedef double (*QORAGetKXVersionFn)(void);
typedef uint8_t (*QORAinRuntimeFn)(void);
typedef void (*QORALockObjectFn)(HostObject object);
typedef void (*QORAUnlockObjectFn)(HostObject object);
typedef void (*lockPictureDescriptionFn)(HostObject picture, PictureDescription* description);
typedef void (*unlockPictureDescriptionFn)(HostObject picture);
typedef void (*drawPicturePrimitiveFn)(HDC dc, HostObject picture, HostRect* rect, int32_t flags);
typedef void* (*GetEventInstanceFn)(HostObject control, uint32_t token);
typedef void (*GetControlBoundsFn)(HostObject control, HostRect* rect);
typedef HostObject (*QORAGetControlGraphicsFn)(HostObject control);
typedef HDC (*QORAGraphicsDCFn)(HostObject graphics);
typedef HostObject (*PluginNewInstanceFn)(const char* className);
typedef void (*ctlPosSetterFn)(HostObject control, int32_t which, int32_t value);
typedef HostObject (*pluginPictureGraphicsGetterFn)(HostObject picture);
typedef HostObject (*newPictureFn)(int32_t width, int32_t height, int32_t depth);
typedef void* (*QORALoadObjectMethodFn)(HostObject object, const char* declaration);
typedef void (*QORASetPropValueIntFn)(HostObject object, const char* name, int32_t value);

// Calling forms of what the module hands the host.
typedef void (*ConstructorFn)(HostObject instance);
typedef void (*DestructorFn)(HostObject instance);
typedef void (*InitialiseFn)(HostObject instance);
typedef void (*RedrawFn)(HostObject instance, HostObject graphics);
typedef void (*OpenFn)(HostObject instance);
typedef void (*CloseFn)(HostObject instance);
typedef int32_t (*IntegerGetterFn)(HostObject instance, int32_t parameter);
typedef void (*IntegerSetterFn)(HostObject instance, int32_t parameter, int32_t value);
typedef HostObject (*PictureGetterFn)(HostObject instance, int32_t parameter);
typedef void (*PictureSetterFn)(HostObject instance, int32_t parameter, HostObject value);

// Script event handlers, as GetEventInstance returns them.
typedef void (*NextFrameHandler)(HostObject control);
typedef void (*PaintTileHandler)(HostObject control, HostObject graphics, int32_t column,
                                 int32_t row);
typedef void (*CollisionHandler)(HostObject control, HostObject sprite1, HostObject sprite2);

// The graphics object's fill method found by QORALoadObjectMethod.
typedef void (*FillRectMethod)(HostObject graphics, int32_t x, int32_t y, int32_t width,
                               int32_t height);
