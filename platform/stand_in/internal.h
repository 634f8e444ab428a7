// What the parts of the stand-in share with each other and not with callers.
#pragma once

#include "platform/stand_in.h"

// Counts the call down for an armed fault; true when this call must fail.
bool ShouldFail(StandInFault kind);

// The counts StandInGdiCallCounts reports.
StandInGdiCalls& GdiCalls();

// The clock as GetTickCount would read it, without its auto-step.
DWORD CurrentTicks();

void ResetUserState();
