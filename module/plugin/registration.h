// Registration of both classes with the host: the work of the exported entry.
#pragma once

#include "module/binding/abi.h"

void RegisterClasses(HostFunctionResolver resolver);
