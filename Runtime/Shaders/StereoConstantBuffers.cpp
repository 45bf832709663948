// The stereo constant-buffer table, filled once at start-up (order 1, after the property names).
#include "Runtime/Shaders/StereoConstantBuffers.h"

#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <initializer_list>

namespace
{
    // Id 0 and size 0 until the initialiser has run.
    StereoConstantBufferInfo Empty()
    {
        // Both fields are set by hand, since the size has no initialiser of its own and would
        // otherwise be indeterminate.
        StereoConstantBufferInfo info;
        info.name.index = 0;
        info.size = 0;
        return info;
    }
}

StereoConstantBufferInfo g_StereoGlobals = Empty();
StereoConstantBufferInfo g_StereoGlobalsLeftRight = Empty();
StereoConstantBufferInfo g_StereoEyeIndex = Empty();
StereoConstantBufferInfo g_EyeIndexLeft = Empty();
StereoConstantBufferInfo g_EyeIndexRight = Empty();
StereoConstantBufferInfo g_StereoEyeIndices = Empty();
StereoConstantBufferInfo g_StereoEyeIndicesLeftRight = Empty();
StereoConstantBufferInfo g_DrawCallInfo = Empty();

namespace
{
    void InitializeCallback(void*) { InitializeStereoConstantBufferNames(); }

    // Constructing this object registers the callback; the table is filled later, when the
    // initialisers run. No cleanup callback is given, so the records keep their values.
    RegisterRuntimeInitializeAndCleanup s_StereoConstantBufferRegistration(InitializeCallback, nullptr, 1);
}

void InitializeStereoConstantBufferNames()
{
    struct Row
    {
        StereoConstantBufferInfo* info;
        const char* name;
        int32_t size;
    };
    // Sizes must be multiples of 16, because a found size is rounded up to one before it is
    // compared: 20 becomes 32 and matches the eye indices.
    const Row kRows[] = {
        {&g_StereoGlobals, "KavriStereoGlobals", 1088},
        {&g_StereoGlobalsLeftRight, "KavriStereoGlobals_LeftRight", 1088},
        {&g_StereoEyeIndex, "KavriStereoEyeIndex", 16},
        {&g_EyeIndexLeft, "KavriEyeIndex_Left", 16},
        {&g_EyeIndexRight, "KavriEyeIndex_Right", 16},
        {&g_StereoEyeIndices, "KavriStereoEyeIndices", 32},
        {&g_StereoEyeIndicesLeftRight, "KavriStereoEyeIndices_LeftRight", 32},
        {&g_DrawCallInfo, "KavriDrawCallInfo", 16},
    };
    // Overwrites the records, so it can be called again to take new ids after the name registry
    // restarts.
    for (const Row& row : kRows)
    {
        row.info->name.InitFromName(row.name);
        row.info->size = row.size;
    }
}

const StereoConstantBufferInfo* FindCheckedStereoConstantBuffer(int32_t nameID)
{
    // The left/right and single-eye buffers are left out, so their ids give null. The size test
    // keeps id 0 from matching records that are not filled yet.
    for (const StereoConstantBufferInfo* info : {&g_StereoGlobals, &g_StereoEyeIndex, &g_StereoEyeIndices, &g_DrawCallInfo})
        if (info->size != 0 && info->name.index == nameID)
            return info;
    return nullptr;
}
