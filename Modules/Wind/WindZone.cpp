/*
 * Holds the settings of one wind zone and computes the wind it blows on a box. The calculations
 * are free functions over a WindZoneState, a plain copy of the settings plus position and forward
 * axis, so they touch neither the zone nor its transform. GetState makes that copy, and the member
 * queries pass it straight on. Listing goes through the node inside the zone: AddToManager links
 * it into the wind list and RemoveFromManager unlinks it.
 */
#include "Modules/Wind/WindZone.h"

#include "Modules/Wind/WindManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>
#include <new>

namespace
{
Object* ProduceWindZone(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(WindZone), 16);
    // A failed allocation gives null instead of constructing a zone at a null address.
    return memory != nullptr ? new (memory) WindZone(label) : nullptr;
}

// The bool is there so that the call runs during static initialisation and ties the producer and
// the object size to the type record.
const bool s_WindZoneFunctions = SetEngineClassFunctions(kTypeRecordWindZone, ProduceWindZone, sizeof(WindZone), nullptr, nullptr, nullptr);

constexpr float kPi = 3.1415927f;

float Pulse(const WindZoneState& zone, const AABB& bounds, float piTime)
{
    const float p = piTime * zone.pulseFrequency + 0.1f * bounds.m_Center.x + 0.1f * bounds.m_Center.z;
    return (std::cos(p) + std::cos(0.375f * p) + std::cos(0.05f * p)) * 0.333f * zone.pulseMagnitude + 1.0f;
}

// A spherical zone's falloff on the box (not positive: out of reach) and its unit direction to the
// point a quarter of the box height above the box centre.
float SphericalFalloff(const WindZoneState& zone, const AABB& bounds, Vector3f& direction)
{
    const float s = SqrDistancePointAABB(zone.position, bounds);
    // Falls with the squared distance to the box: radius 20 and distance 10 give 1 - 100 / 400 =
    // 0.75, and a zone inside the box gives 1.
    const float a = 1.0f - s / (zone.radius * zone.radius);
    // Written as a negated test so that a NaN also counts as out of reach, as when radius 0 meets
    // distance 0. The direction is left unset on this path, so callers use it only after a
    // positive result.
    if (!(a > 0.0f))
        return 0.0f;
    const Vector3f& c = bounds.m_Center;
    const float e = bounds.m_Extent.y;
    // The bracket is the full box height: centre 0 and extent 2 give a height of 4, so the target
    // lies at y = 1.
    const Vector3f target(c.x, c.y + ((c.y + e) - (c.y - e)) * 0.25f, c.z);
    const Vector3f offset = target - zone.position;
    // A zone at the target point blows nowhere (no direction to divide by).
    const float length = Magnitude(offset);
    direction = length > 0.0f ? offset / length : Vector3f(0, 0, 0);
    return a;
}
} // namespace

Vector4f ComputeWindZoneForce(const WindZoneState& zone, const AABB& bounds, float piTime)
{
    const float k = Pulse(zone, bounds, piTime);
    Vector3f d;
    float w = k;
    // Any mode other than directional takes the spherical path.
    if (zone.mode != kWindZoneDirectional)
    {
        const float a = SphericalFalloff(zone, bounds, d);
        if (!(a > 0.0f))
            return Vector4f(0, 0, 0, 0);
        w = k * a;
    }
    else
        d = zone.forward;
    // Pulse and falloff scale wind and turbulence alike. A directional zone along +z with main
    // strength 2, turbulence 1 and pulse 1.2 gives (0, 0, 2.4, 1.2).
    return Vector4f(d.x * zone.windMain * w, d.y * zone.windMain * w, d.z * zone.windMain * w, zone.windTurbulence * w);
}

bool GetWindZoneDirection(const WindZoneState& zone, const AABB& bounds, Vector4f& out)
{
    Vector3f d = zone.forward;
    // For a directional zone the falloff is not evaluated and d stays the forward axis; for a
    // spherical one the call replaces d. The falloff only decides reach here and does not weaken
    // the strength returned in w.
    if (zone.mode != kWindZoneDirectional && !(SphericalFalloff(zone, bounds, d) > 0.0f))
        return false;
    out = Vector4f(d.x, d.y, d.z, zone.windMain);
    return true;
}

WindZone::WindZone(MemLabel label)
    : Behaviour(label)
    , m_Mode(kWindZoneDirectional)
    , m_Radius(20.0f)
    , m_WindMain(1.0f)
    , m_WindTurbulence(1.0f)
    , m_WindPulseMagnitude(0.5f)
    , m_WindPulseFrequency(0.01f)
    , m_Node(this)
{
}

WindZone::~WindZone()
{
    // Deactivation takes a zone out before it goes; one still listed would leave the list pointing
    // at freed memory.
    if (m_Node.IsLinked())
    {
        ErrorString(kWindZoneDestroyedListedMessage);
        m_Node.Unlink();
    }
}

const TypeRecord* WindZone::GetTypeRecord() { return &kTypeRecordWindZone; }

// Repeats the constructor's defaults, so a changed default has to be changed in both places. The
// list node is left alone: a listed zone stays listed.
void WindZone::Reset()
{
    Behaviour::Reset();
    m_Mode = kWindZoneDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

void WindZone::AddToManager()
{
    // Without a manager the zone simply stays unlisted.
    if (WindManager* manager = GetWindManager())
        manager->Add(m_Node);
}

void WindZone::RemoveFromManager()
{
    // Needs no manager, as the node itself knows its neighbours.
    m_Node.Unlink();
}

WindZoneState WindZone::GetState() const
{
    // The initialisers follow the field order of WindZoneState. A zone without a transform sits at
    // the origin and faces +z.
    WindZoneState state{m_Mode, m_Radius, m_WindMain, m_WindTurbulence, m_WindPulseMagnitude, m_WindPulseFrequency, Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    GameObject* gameObject = GetGameObjectPtr();
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
    {
        state.position = transform->GetPosition();
        const Vector3f forward = transform->TransformDirection(Vector3f(0, 0, 1));
        const float length = Magnitude(forward);
        // A forward axis of zero length stays zero instead of being divided; a directional zone
        // then adds turbulence but no wind vector.
        state.forward = length > 0.0f ? forward / length : Vector3f(0, 0, 0);
    }
    return state;
}

Vector4f WindZone::ComputeWindForce(const AABB& bounds, float time) const
{
    // Takes plain seconds and applies pi here. WindManager multiplies once for its whole walk and
    // calls ComputeWindZoneForce directly.
    return ComputeWindZoneForce(GetState(), bounds, kPi * time);
}

bool WindZone::GetWindDirection(const AABB& bounds, Vector4f& out) const
{
    return GetWindZoneDirection(GetState(), bounds, out);
}

template<typename TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    // The base class goes first, and the order of these calls is the order in which the fields are
    // transferred. The list node is left out, as it is runtime state.
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

// The template body is visible only in this file, so each transfer type used elsewhere needs its
// own instantiation here.
template void WindZone::Transfer(StreamWriteTransfer& transfer);
template void WindZone::Transfer(StreamReadTransfer& transfer);
template void WindZone::Transfer(PPtrRemapTransfer& transfer);
template void WindZone::Transfer(TypeTreeBuildTransfer& transfer);
template void WindZone::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(WindZone)
