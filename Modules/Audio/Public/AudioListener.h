// AudioListener: the ear of the audio system. Each frame (or fixed step) it reads its transform,
// derives its velocity, tells the kit where the ear is and keeps the position, velocity and
// world-to-local matrix that sources measure against; the filters of its game object process the
// whole mix at the head of the "FX_IgnoreVol" group.
#pragma once

#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/AudioListMembers.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class AudioListener : public AudioBehaviour, public AudioListenerMember
{
public:
    typedef AudioBehaviour Super;

    explicit AudioListener(MemLabel label);
    ~AudioListener() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnLoaded() override;
    void Reset() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void DoUpdate();
    void ApplyFilters() override;
    void ReleaseFilterDSPs() override;
    void AudioUpdate() override { Update(); }
    void AudioFixedUpdate() override { FixedUpdate(); }

    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetListenerMatrix() const { return m_ListenerMatrix; }
    int32_t GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int32_t mode) { m_VelocityUpdateMode = mode; }
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }

private:
    void ResolveVelocityUpdateMode();

    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    int32_t m_VelocityUpdateMode;
    Matrix4x4f m_ListenerMatrix;
    AudioExtensionProperties m_ExtensionProperties;
};
