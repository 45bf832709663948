// SampleClip: the clip base's own block, load state and cleanup, and the registry factories of
// both clip classes.
#include "Modules/Audio/Public/SampleClip.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/WeakTargetBlock.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <new>

namespace
{
// Builds a clip of either class in 16-byte aligned memory taken under the given label. A failed
// allocation returns null before the constructor runs, and the creation mode is ignored.
template<class Clip>
Object* ProduceClip(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(Clip), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) Clip(label) : nullptr;
}

// These constants exist for their initialisers, which register the factories during static
// initialisation.
const bool s_SampleClipFunctions = SetEngineClassFunctions(kTypeRecordSampleClip, ProduceClip<SampleClip>, sizeof(SampleClip));
const bool s_AudioClipFunctions = SetEngineClassFunctions(kTypeRecordAudioClip, ProduceClip<AudioClip>, sizeof(AudioClip));
}

IMPLEMENT_OBJECT_SERIALIZE(SampleClip)

const TypeRecord* SampleClip::GetTypeRecord()
{
    return &kTypeRecordSampleClip;
}

SampleClip::SampleClip(MemLabel label) : NamedObject(label)
{
    m_ClipBlock = WeakTargetBlock::Create(this);
}

SampleClip::~SampleClip()
{
    // Null here if CleanupBeforeDestroy already ran, so the clip's reference is released exactly
    // once on either path.
    if (m_ClipBlock != nullptr)
    {
        // Clear before releasing: other holders can keep the block alive, and its target would
        // then dangle.
        m_ClipBlock->ClearTarget();
        m_ClipBlock->Release();
        m_ClipBlock = nullptr;
    }
}

void SampleClip::CleanupBeforeDestroy()
{
    // The node is a member of this clip, so a list still linking it would point into freed memory.
    m_ModifiedNode.Unlink();
    // Instances and kit callbacks that still hold the block find no clip from now on.
    if (m_ClipBlock != nullptr)
    {
        m_ClipBlock->ClearTarget();
        m_ClipBlock->Release();
        m_ClipBlock = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

int32_t SampleClip::GetLoadState() const
{
    if (IsAudioDisabledForClips())
        return 0;
    const SoundHandle::Instance* instance = m_Sound.GetInstance();
    // A result of 0 is ambiguous: audio disabled, no instance, or an instance whose own state is
    // 0.
    return instance != nullptr ? instance->m_LoadState : 0;
}
