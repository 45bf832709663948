// AudioBehaviour's type record: abstract, its factory makes nothing.
#include "Modules/Audio/Public/AudioBehaviour.h"

#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
// Registers, during static initialization, a factory that returns null together with the size of
// AudioBehaviour, and hands out the type record they were registered under.
Object* ProduceNoAudioBehaviour(MemLabel, ObjectCreationMode)
{
    return nullptr;
}

const bool s_AudioBehaviourFunctions = SetEngineClassFunctions(kTypeRecordAudioBehaviour, ProduceNoAudioBehaviour, sizeof(AudioBehaviour));
}

const TypeRecord* AudioBehaviour::GetTypeRecord()
{
    (void)s_AudioBehaviourFunctions;
    return &kTypeRecordAudioBehaviour;
}
