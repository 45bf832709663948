// Fuzz entry for the stored forms of game objects, transforms and rectangle transforms read
// together as a scene's objects (the input form is GameObjectTransformFuzzInput.h): damaged
// values and references must give the readers' errors or be repaired, never a crash, a hang or
// a read past the data, when read, woken, used by a script and destroyed.
#include "Runtime/Scene/GameObjectTransformFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_Started = false;
    if (!s_Started)
    {
        s_Started = true;
        scene_fuzz::StartSceneFuzzing();
        // As at the player's start: the rectangle transform's change systems, then the message
        // table with every class registered.
        if (RectTransform::GetPositionChangeSystem() == -1)
            RectTransform::InitializeClass();
        InitializeEngineMessageHandlers();
    }
    RunSceneFuzzInput(data, size);
    return 0;
}
