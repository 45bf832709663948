// AudioListener: registration, the update that moves the kit's listener, and the filter chain
// of its game object at the head of the mix.
#include "Modules/Audio/Public/AudioListener.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioWarnings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <new>

namespace
{
// Feeds the ear's position, motion and orientation to the audio manager and hangs the filter units
// of the same game object on the manager's effects group. AddToManager takes the starting
// position, registers the listener, places the filters and runs one DoUpdate; after that either
// Update or FixedUpdate runs it, depending on the velocity mode. DoUpdate measures velocity
// against the position stored by the run before, so m_LastPosition is both a result for readers
// and the input of the next step. ApplyFilters runs again when a component is added to the game
// object, and ReleaseFilterDSPs gives the units up.
const char* const kUnit = "Modules/Audio/Public/AudioListener";
// The lines the kit's failures name, kept for the reports.
const int kRemoveLine = 172;
const int kAddLine = 173;

Object* ProduceAudioListener(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(AudioListener), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) AudioListener(label) : nullptr;
}

// Initialized for its side effect: it enters the factory, the object size and InitializeClass into
// the type record.
const bool s_AudioListenerFunctions = SetEngineClassFunctions(kTypeRecordAudioListener, ProduceAudioListener, sizeof(AudioListener), AudioListener::InitializeClass);

void HandleDidAddComponent(Object* receiver, int, MessageData*)
{
    // The new component may be a filter. Rebuilding the whole chain can be repeated because
    // ApplyFilters takes each unit out before adding it.
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}

Vector3f UnitOrZero(const Vector3f& v)
{
    // A vector of length 0.00001 or less, or of NaN length, gives zero instead of a division by
    // almost nothing; (0, 0, 2) gives (0, 0, 1).
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f::zero;
}
}

const TypeRecord* AudioListener::GetTypeRecord()
{
    (void)s_AudioListenerFunctions;
    return &kTypeRecordAudioListener;
}

void AudioListener::InitializeClass()
{
    if (MessageHandlers* table = GetMessageHandlers())
        table->RegisterMessageHandler(&kTypeRecordAudioListener, kDidAddComponent, HandleDidAddComponent, &kTypeRecordComponent);
}

AudioListener::AudioListener(MemLabel label)
    : AudioBehaviour(label), m_LastPosition(Vector3f::zero), m_Velocity(Vector3f::zero), m_VelocityUpdateMode(0), m_ListenerMatrix(Matrix4x4f::identity)
{
}

AudioListener::~AudioListener()
{
    m_ExtensionProperties.Free();
}

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    // Only the base class's fields are stored; position, velocity, matrix and update mode are
    // run-time state.
    Super::Transfer(transfer);
}

// The template's body is visible only in this unit, so a further transfer type needs its own
// instantiation here.
template void AudioListener::Transfer(StreamWriteTransfer& transfer);
template void AudioListener::Transfer(StreamReadTransfer& transfer);
template void AudioListener::Transfer(PPtrRemapTransfer& transfer);
template void AudioListener::Transfer(TypeTreeBuildTransfer& transfer);
template void AudioListener::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

void AudioListener::OnLoaded()
{
    Super::OnLoaded();
}

void AudioListener::Reset()
{
    Super::Reset();
    m_ExtensionProperties.Free();
}

void AudioListener::ResolveVelocityUpdateMode()
{
    // Mode 0 means not chosen yet. A mode set by the caller is kept, and setting 0 again makes the
    // next update choose anew.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = GetAutomaticVelocityUpdateMode(GetGameObjectPtr());
}

void AudioListener::Update()
{
    ResolveVelocityUpdateMode();
    // Mode 2 samples here and mode 1 in FixedUpdate, never both: a second sample of an unmoved
    // transform would overwrite the velocity with zero.
    if (m_VelocityUpdateMode == 2)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == 1)
        DoUpdate();
}

void AudioListener::AddToManager()
{
    GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The first velocity is zero.
    if (transform != nullptr)
        m_LastPosition = transform->GetPosition();
    GetAudioManager().AddAudioListener(this);
    ApplyFilters();
    // Called directly, whatever the mode, so the manager has a position and orientation without
    // waiting for the next update.
    DoUpdate();
}

void AudioListener::RemoveFromManager()
{
    // The filters stay where they are.
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->RemoveAudioListener(this);
}

void AudioListener::DoUpdate()
{
    GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Without a transform the last position, velocity and matrix stay as they were. Past this test
    // gameObject is known to be non-null, which the filter lookup below relies on.
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_ListenerMatrix = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManagerIfPresent();
    // Without a time manager the factor is 0, and so is the velocity. Otherwise a move of 0.5
    // units with an inverse delta of 50 gives 25 units per second.
    const float inverseDeltaTime = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    m_Velocity = Vector3f((position.x - m_LastPosition.x) * inverseDeltaTime, (position.y - m_LastPosition.y) * inverseDeltaTime,
        (position.z - m_LastPosition.z) * inverseDeltaTime);
    const Vector3f forward = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->SetListenerAttributes(FMOD_VECTOR{position.x, position.y, position.z}, FMOD_VECTOR{m_Velocity.x, m_Velocity.y, m_Velocity.z},
            FMOD_VECTOR{up.x, up.y, up.z}, FMOD_VECTOR{forward.x, forward.y, forward.z});
    // Must follow the velocity calculation, which needs the previous position.
    m_LastPosition = position;
    // The low-pass filter's own Update sends only the resonance, so the cutoff is pushed from here
    // on each run.
    if (Component* component = gameObject->GetComponentOfType(&kTypeRecordAudioLowPassFilter))
    {
        AudioLowPassFilter* lowPass = static_cast<AudioLowPassFilter*>(component);
        lowPass->SetDSPCutoff(lowPass->GetCutoffFrequency());
    }
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerIfExists();
    GameObject* gameObject = GetGameObjectPtr();
    // Without the manager's group there is nothing to attach to, so no filter unit is created
    // either.
    if (manager == nullptr || gameObject == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        FMOD::DSP* dsp = nullptr;
        if (component == nullptr)
            continue;
        // Built-in filters make their unit on demand; a script component may have none and is then
        // skipped.
        if (component->Is<AudioFilter>())
            dsp = static_cast<AudioFilter*>(component)->GetOrCreateDSP();
        else if (component->Is<MonoBehaviour>())
            dsp = static_cast<FMOD::DSP*>(static_cast<MonoBehaviour*>(component)->GetAudioFilterDSP());
        if (dsp == nullptr)
            continue;
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp))
        {
            // A script filter has one unit, which cannot serve two chains. One already bound to a
            // playing source stays there, and the loop goes on with the next component.
            if (filter->GetPlayingSource() != nullptr)
            {
                AudioWarning("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or AudioListener at a time.",
                    GetInstanceID());
                continue;
            }
            filter->SetListener(this);
        }
        // The unit may still sit in a chain from an earlier call, so it is taken out before it is
        // added again. A failure is reported but does not stop the add.
        FMOD_RESULT result = dsp->remove();
        if (result != FMOD_OK)
            CheckFMODResult(result, kRemoveLine, "dsp->remove()", kUnit);
        // Each at the head: the first component processes the mix first.
        result = manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr);
        if (result != FMOD_OK)
            CheckFMODResult(result, kAddLine, "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)", kUnit);
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        // Built-in filters drop their unit themselves, while a script's unit is cleaned up through
        // the custom filter found from it.
        if (component->Is<AudioFilter>())
            static_cast<AudioFilter*>(component)->ReleaseDSP();
        else if (component->Is<MonoBehaviour>())
            if (AudioCustomFilter* filter = GetCustomFilterOfDSP(static_cast<FMOD::DSP*>(static_cast<MonoBehaviour*>(component)->GetExistingAudioFilterDSP())))
                filter->Cleanup();
    }
}
