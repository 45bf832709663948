// Test helpers of the meshes folder: the texts reported while a test body runs.
#pragma once

#include "Runtime/Logging/LogTestCapture.h"

#include <string>
#include <vector>

inline std::vector<std::string> ReportedTexts(const LogTestCapture& capture)
{
    std::vector<std::string> texts;
    for (const CapturedListenerCall& call : capture.listened)
        texts.push_back(!call.text.empty() && call.text.back() == '\n' ? call.text.substr(0, call.text.size() - 1) : call.text);
    return texts;
}
