// WindZone (182): blows wind into the scene, along its forward axis (directional) or outward from
// its position within a radius (spherical). Enabled zones sit in the one wind list (WindManager.h)
// that terrain, trees and particles read.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class WindZone;

enum WindZoneMode : int32_t
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1,
};

inline constexpr const char kWindZoneDestroyedListedMessage[] = "A wind zone was destroyed while still in the wind list; it is taken out";

// The wind list links zones through the behaviour list node (previous, next, owner): both links
// null while the zone is not listed.
typedef BehaviourListNode WindZoneNode;

// What a wind query needs of one zone, copied on the main thread so that job threads never walk
// the list (it has no lock).
struct WindZoneState
{
    int32_t mode;
    float radius;
    float windMain;
    float windTurbulence;
    float pulseMagnitude;
    float pulseFrequency;
    Vector3f position;
    // The unit forward axis of a directional zone.
    Vector3f forward;
};

// One zone's wind on a box: xyz the wind vector, w the turbulence; piTime is pi times the time in
// seconds. Zero when a spherical zone does not reach the box.
Vector4f ComputeWindZoneForce(const WindZoneState& zone, const AABB& bounds, float piTime);
// The unit direction (and the main strength in w) of one zone on a box; false when a spherical
// zone does not reach it.
bool GetWindZoneDirection(const WindZoneState& zone, const AABB& bounds, Vector4f& out);

class WindZone : public Behaviour
{
public:
    explicit WindZone(MemLabel label);
    ~WindZone() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t mode) { m_Mode = mode; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value) { m_Radius = value; }
    float GetWindMain() const { return m_WindMain; }
    void SetWindMain(float value) { m_WindMain = value; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    void SetWindTurbulence(float value) { m_WindTurbulence = value; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }

    // The zone's fields with its transform's position and forward axis (main thread).
    WindZoneState GetState() const;
    Vector4f ComputeWindForce(const AABB& bounds, float time) const;
    bool GetWindDirection(const AABB& bounds, Vector4f& out) const;

    WindZoneNode& GetNode() { return m_Node; }
    bool IsListed() const { return m_Node.IsLinked(); }

private:
    int32_t m_Mode;
    float m_Radius;
    float m_WindMain;
    float m_WindTurbulence;
    float m_WindPulseMagnitude;
    float m_WindPulseFrequency;
    WindZoneNode m_Node;
};
