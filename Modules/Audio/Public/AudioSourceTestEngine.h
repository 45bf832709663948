// The engine around audio sources for tests and benchmarks (no test framework needed): the core
// and transform classes, the message handlers of sources and listeners, and a time manager in its
// slot running on a clock the caller gives (frames of 1/50 s while a capture rate of 50 is set).
#pragma once

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

namespace AudioTest
{
// Registers what sources need and makes the time manager; StopAudioSourceEngine undoes it.
inline TimeManager* StartAudioSourceEngine(const TimeManagerClock& clock)
{
    if (!kTypeRecordTransform.HasValidRuntimeTypeIndex())
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    if (Transform::GetTransformChangedSystem() == -1)
        Transform::InitializeClass();
    if (GetGameObjectLists() == nullptr)
        GameObject::InitializeClass();
    // The components' messages: "OnDidAddComponent" re-applies the filter chains.
    MessageHandlers* table = GetMessageHandlers();
    static bool initialized = false;
    if (!initialized)
    {
        table->Initialize(&kTypeRecordObject, GetTypeRegistry());
        initialized = true;
    }
    table->ClearMessageHandlers();
    AudioSource::InitializeClass();
    AudioListener::InitializeClass();
    table->BuildMessageHandlerTable();
    SetTimeManagerClock(clock);
    TimeManager* time = static_cast<TimeManager*>(ProduceObject(&kTypeRecordTimeManager, &kTypeRecordTimeManager, 0, kMemManager, kCreateObjectDefault));
    time->Reset();
    time->ResetTime(true);
    time->SetCaptureFrameRate(50);
    SetManagerByIndex(kManagerTimeManager, time);
    time->Update();
    return time;
}

inline void StopAudioSourceEngine(TimeManager* time)
{
    SetManagerByIndex(kManagerTimeManager, nullptr);
    DeleteObject(time);
    SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
    GetMessageHandlers()->ClearMessageHandlers();
    GetMessageHandlers()->BuildMessageHandlerTable();
}
}
