// Facts about how this test program runs, from the configure step.
#pragma once

#include "KavriBuildPaths.h"

// True when the i386 build runs under qemu's user-mode emulator. A test the emulator cannot run
// skips on this, with one line naming the emulator fault.
inline bool RunningUnderEmulator()
{
    return KAVRI_UNDER_EMULATOR != 0;
}
