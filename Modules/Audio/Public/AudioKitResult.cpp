// The audio kit result reports.
#include "Modules/Audio/Public/AudioKitResult.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Turns kit result codes into text and sends them either to the log as an error entry or to the
// console as a plain line, with both reporters taking their wording from AudioKitErrorText.
const char* const kMixerRuntimeUnit = "Modules/Audio/Public/mixer/audiomixerruntime";
// The line every kit failure report carries; the message itself names the calling line.
const int kReportLine = 16;
}

const char* AudioKitErrorText(FMOD_RESULT result)
{
    // The range test comes first, so the kit's lookup is asked only about codes it has text for.
    if (result < 0 || result > FMOD_RESULT_LAST_TEXT)
        return "Unknown error.";
    return FMOD_ErrorString(result);
}

void CheckFMODResult(FMOD_RESULT result, int line, const char* callText, const char* sourceFile)
{
    // Nothing here tests for FMOD_OK, unlike PrintFMODResult, so callers must test first or a
    // success is logged as an error.
    const EngineString message = Format("%s(%d) : Error executing %s (%s)", sourceFile, line, callText, AudioKitErrorText(result));
    ReportLogEntry(message.c_str(), 0, "", kReportLine, kLogModeError, 0);
}

void PrintFMODResult(FMOD_RESULT result, int line)
{
    if (result == FMOD_OK)
        return;
    PrintConsole("FMOD error in %s line %d: code=%s (%d)\n", kMixerRuntimeUnit, line, AudioKitErrorText(result), int(result));
}
