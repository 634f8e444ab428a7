#include "module/plugin/registration.h"

#include <iterator>

#include "module/binding/definitions.h"
#include "module/binding/host_functions.h"
#include "module/classes/sprite.h"
#include "module/classes/sprite_surface.h"
#include "module/gdi/offscreen_bitmap.h"

namespace {

const uint32_t kInterfaceVersion = 9;

template <typename Fn>
void* Code(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// Rows for hosts older than 5.9. They live as long as the module, as the host
// keeps pointers into them, and static storage lets every registration in
// one process reuse them with nothing to allocate or to fail.
MethodEntry12 sSpriteMethods12[std::size(gSpriteMethods)];
MethodEntry12 sSurfaceMethods12[std::size(gSurfaceMethods)];

// The method table the host of this version reads: the 16-byte rows, or
// their first three words in 12-byte rows. NaN is not below 5.9.
void* MethodsForHost(MethodEntry* rows, MethodEntry12* oldRows, uint32_t count) {
  if (!(QORAGetKXVersion() < 5.9)) return rows;
  for (uint32_t i = 0; i < count; i++) {
    oldRows[i] = {rows[i].function, rows[i].function2, rows[i].declaration};
  }
  return oldRows;
}

}  // namespace

ClassDefinitionRecord gSpriteClass = {
    kInterfaceVersion,
    "Sprite",
    nullptr,
    sizeof(SpriteData),
    0,
    Code(&SpriteConstructor),
    Code(&SpriteDestructor),
    gSpriteProperties,
    std::size(gSpriteProperties),
    gSpriteMethods,
    std::size(gSpriteMethods),
    nullptr,
    0,
    {},
};

ControlDefinitionRecord gSurfaceControl = {
    kInterfaceVersion,
    "SpriteSurface",
    sizeof(SpriteSurfaceData),
    0,
    188,
    189,
    256,
    192,
    gSurfaceProperties,
    std::size(gSurfaceProperties),
    gSurfaceMethods,
    std::size(gSurfaceMethods),
    gSurfaceEvents,
    std::size(gSurfaceEvents),
    &gSurfaceBehaviour,
    0,
    {},
};

void RegisterClasses(HostFunctionResolver resolver) {
  SetHostResolver(resolver);
  // A tile picture left from an earlier host in this process is not this
  // host's object, neither to use nor to release.
  sTilePic = nullptr;
  TilePicDepth = -1;
  // Without references an object the module uses can be freed under it, and
  // a lock it cannot give back breaks the host's picture: such a host gets
  // nothing from the module, not even its version.
  if (!HasRequiredFunctions()) return;
  // A host without the version function is not turned away: registration
  // below still works or fails on its own.
  if (resolver) {
    auto registerVersion =
        reinterpret_cast<RegisterPluginVersionFn>(resolver("RegisterPluginVersion"));
    if (registerVersion) registerVersion(kInterfaceVersion);
  }

  // Sprite first: the control's declarations name it.
  bool bound = HasPluginRegisterClass();
  gSpriteClass.methods = MethodsForHost(gSpriteMethods, sSpriteMethods12, gSpriteClass.methodCount);
  if (bound) PluginRegisterClass(&gSpriteClass);

  bound = HasPluginRegisterControl();
  gSurfaceControl.methods =
      MethodsForHost(gSurfaceMethods, sSurfaceMethods12, gSurfaceControl.methodCount);
  if (bound) PluginRegisterControl(&gSurfaceControl);
}
