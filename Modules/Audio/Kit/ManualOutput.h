// The manual output: an output plug-in that never mixes by itself; whoever holds the system steps
// it, a number of DSP blocks at a time, into memory. Tests hear the mixer through it sample by
// sample, the same way the offline recorder pulls its blocks.
#pragma once

#include "AudioKit.h"

namespace AudioKit
{
// The plug-in's description, for System::registerOutput (one driver, "Manual output").
FMOD_OUTPUT_DESCRIPTION* GetManualOutputDescription();
// Mixes blocks DSP blocks into out (blocks x block length x output channels floats) on the calling
// thread; FMOD_ERR_BADCOMMAND when the system's current output is not the manual one.
FMOD_RESULT StepManualOutput(FMOD::System* system, unsigned int blocks, float* out);
}
