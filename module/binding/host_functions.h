// The host functions the module calls, each bound by name on first use.
// A function the host does not offer makes its wrapper do nothing and return
// 0, null, false or 0.0; the name is asked for again at the next call.
#pragma once

#include "module/binding/abi.h"

// Kept by the entry point; every binding asks it.
void SetHostResolver(HostFunctionResolver resolver);
HostFunctionResolver HostResolver();

void PluginRegisterClass(ClassDefinitionRecord* record);
void PluginRegisterControl(ControlDefinitionRecord* record);
// True when the host offers the registering function (binding it if needed).
bool HasPluginRegisterClass();
bool HasPluginRegisterControl();
// True when the host offers every function whose absence would break the
// module's side of the host's contract: taking and dropping references, and
// locking and unlocking picture descriptions. Every other function may be
// missing; its wrapper then does nothing.
bool HasRequiredFunctions();
double QORAGetKXVersion();
bool QORAinRuntime();
void QORALockObject(HostObject object);
void QORAUnlockObject(HostObject object);
void lockPictureDescription(HostObject picture, PictureDescription* description);
void unlockPictureDescription(HostObject picture);
void drawPicturePrimitive(HDC dc, HostObject picture, HostRect* rect, int32_t flags);
void* GetEventInstance(HostObject control, uint32_t token);
void GetControlBounds(HostObject control, HostRect* rect);
HostObject QORAGetControlGraphics(HostObject control);
HDC QORAGraphicsDC(HostObject graphics);
HostObject PluginNewInstance(const char* className);
void ctlPosSetter(HostObject control, int32_t which, int32_t value);
HostObject pluginPictureGraphicsGetter(HostObject picture);
HostObject newPicture(int32_t width, int32_t height, int32_t depth);
void* QORALoadObjectMethod(HostObject object, const char* declaration);
void QORASetPropValueInt(HostObject object, const char* name, int32_t value);
