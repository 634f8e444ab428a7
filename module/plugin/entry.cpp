// The module's only exported function.
#include "module/plugin/registration.h"

#ifdef _WIN32
// C linkage leaves the exported name free of C++ mangling, so it can be looked up as written.
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PLUGIN_EXPORT void QORAPluginMain(HostFunctionResolver resolver) { RegisterClasses(resolver); }
