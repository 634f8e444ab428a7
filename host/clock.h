// The clock of a headless run. On the virtual clock each read of the tick
// count returns it and then moves it on by a millisecond, so that the run
// loop's pacing comes round at once, whatever FrameSpeed asks, and every
// run shows the same frames on both targets.
#pragma once

namespace host {

// The tick count the virtual clock starts from: that of a machine up for
// about three days, so that a period which wraps the 32-bit count (a huge
// or negative FrameSpeed) comes round at once, as on such a machine,
// rather than after 49 days of reads.
constexpr unsigned long kVirtualClockStart = 0x10000000;

// Puts the module that LoadModule loaded, and the program, on the virtual
// clock: natively the stand-in's clock; on Windows their imports of
// GetTickCount are pointed at the host's counter.
void UseVirtualClock();

}  // namespace host
