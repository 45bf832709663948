// The LightsModule's settings, stored form and animated properties; its pools of light records, the
// choice of particles, the per-update drive of the records and their hand-over to light culling.
#include "Modules/ParticleSystem/LightsModule.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleRenderTypes.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cassert>
#include <cmath>

namespace
{
// Each light value's word added to the particle's seed, so a light keeps its draw for its life.
constexpr uint32_t kParticleRandomLightRange = 0u - 1432315862u;
// A word of its own, so the intensity draw of a particle does not repeat its range draw.
constexpr uint32_t kParticleRandomLightIntensity = 1532700938u;
// One third as a float; std::pow with it gives the cube root used for the emitter scale and for
// mesh sizes.
constexpr float kCubeRootExponent = 0.33333334f;
} // namespace

// The link lives in the record itself, and Remove clears it, so a walk that may remove a record
// has to read its successor first.
SharedLightData* ParticleLightList::GetNext(const SharedLightData& light)
{
    return light.m_ListNext;
}

// The record must be in no list when it comes here: both links are overwritten, so a list it was
// still in would be cut. The first record of an empty list becomes both first and last.
void ParticleLightList::PushBack(SharedLightData& light)
{
    light.m_ListPrevious = m_Last;
    light.m_ListNext = nullptr;
    if (m_Last != nullptr)
        m_Last->m_ListNext = &light;
    else
        m_First = &light;
    m_Last = &light;
    ++m_Count;
}

// The record must be in this list. A missing neighbour is taken to mean this list's own end, so a
// record of the other list would move the wrong first or last pointer and the wrong count.
void ParticleLightList::Remove(SharedLightData& light)
{
    if (light.m_ListPrevious != nullptr)
        light.m_ListPrevious->m_ListNext = light.m_ListNext;
    else
        m_First = light.m_ListNext;
    if (light.m_ListNext != nullptr)
        light.m_ListNext->m_ListPrevious = light.m_ListPrevious;
    else
        m_Last = light.m_ListPrevious;
    // Cleared links leave the record ready for PushBack on the other list.
    light.m_ListPrevious = light.m_ListNext = nullptr;
    --m_Count;
}

LightsModule::LightsModule(MemLabel label)
    : light()
    , rangeCurve(label)
    , intensityCurve(label)
    , m_TemplateLightData(nullptr)
    , m_TemplateLightID(0)
    , m_Gathering(0)
{
    // Seeded here because Reset leaves the stream alone; InitRandom replaces this state with one
    // from a real seed.
    lightRandom.InitState(0);
    // Reset releases the template and both lists, so m_TemplateLightData has to be null already,
    // as the initialiser list makes it.
    Reset();
}

LightsModule::~LightsModule()
{
    ReleaseAllLights();
}

void LightsModule::Reset()
{
    enabled = 0;
    ratio = 0.0f;
    randomDistribution = true;
    useParticleColor = true;
    sizeAffectsRange = true;
    alphaAffectsIntensity = true;
    rangeCurve.Reset(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Reset(kMinMaxCurveScalar, 1.0f);
    maxLights = 20;
    ratioAccumulator = 0.0f;
    // The light setting itself is kept, so the next ResolveTemplateLight can take the same
    // template again.
    ReleaseTemplate();
    m_TemplateLightID = 0;
    ReleaseBothLightLists();
}

// Brings settings into range in place: ratio to 0..1, curve scalars and maxLights to 0 or more. A
// NaN ratio fails both comparisons and stays, and the random choice then picks no particle with
// it.
void LightsModule::ApplyLimits()
{
    if (ratio < 0.0f)
        ratio = 0.0f;
    if (ratio > 1.0f)
        ratio = 1.0f;
    for (MinMaxCurve* curve : {&rangeCurve, &intensityCurve})
    {
        if (curve->scalar < 0.0f)
            curve->scalar = 0.0f;
        // Refreshed after the scalar is limited, so the refresh works from the limited value.
        curve->RefreshPolynomialForms();
        if (curve->minScalar < 0.0f)
            curve->minScalar = 0.0f;
    }
    if (maxLights < 0)
        maxLights = 0;
}

// One body serves reading, writing and type trees, so the order and the names of these calls are
// the stored form; changing either changes what existing data reads as.
template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    // The switches are stored under shorter names than their fields: color, range and intensity
    // are flags here, while the curves carry the Curve suffix.
    transfer.Transfer(useParticleColor, "color");
    transfer.Transfer(sizeAffectsRange, "range");
    transfer.Transfer(alphaAffectsIntensity, "intensity");
    transfer.Transfer(rangeCurve, "rangeCurve");
    transfer.Transfer(intensityCurve, "intensityCurve");
    transfer.Transfer(maxLights, "maxLights");
    // Runs for writing too, so a module set out of range by code is itself limited when it is
    // saved.
    ApplyLimits();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(LightsModule)

void LightsModule::ReleaseRecord(SharedLightData& record)
{
    // Command buffers and the GI holder drop their references atomically, so whichever thread
    // drops the last reference (a camera's visible-light list on a culling thread) frees it safely.
    record.Release();
}

void LightsModule::ReleaseLightList(ParticleLightList& list)
{
    // The first record is fetched anew on each pass because Remove moves the head on; the loop
    // ends when the list is empty.
    while (SharedLightData* record = list.GetFirst())
    {
        // Unlinked before its reference goes, since Release may free the record and the links
        // inside it.
        list.Remove(*record);
        ReleaseRecord(*record);
    }
}

// Gives up the module's references on pooled and active records alike. A record that a camera
// still holds leaves the list but lives until that camera drops it.
void LightsModule::ReleaseBothLightLists()
{
    ReleaseLightList(m_ActiveLights);
    ReleaseLightList(m_FreeLights);
}

void LightsModule::ReleaseTemplate()
{
    if (m_TemplateLightData != nullptr)
        m_TemplateLightData->Release();
    // Null both marks that there is no template and makes a second call do nothing. The remembered
    // id is left as it is.
    m_TemplateLightData = nullptr;
}

// m_TemplateLightID stays, so resolving the same light afterwards finds no change and simply fills
// the empty pool with new copies.
void LightsModule::ReleaseAllLights()
{
    ReleaseTemplate();
    ReleaseBothLightLists();
}

void LightsModule::ResolveTemplateLight()
{
    // The old reference goes first, so each early return below leaves no template, and Update then
    // makes no lights.
    ReleaseTemplate();
    if (light.IsNull())
        return;
    Object* object = FindOrLoadPPtrTarget(light.GetInstanceID());
    // The id may lead to an object of another class; the cast below relies on this test.
    if (object == nullptr || !object->IsDerivedFrom(LightComponent::GetTypeRecord()))
        return;
    LightComponent& component = *static_cast<LightComponent*>(object);
    component.UpdateTransformIfChanged();
    Light* runtime = component.GetLight();
    SharedLightData* data = runtime != nullptr ? runtime->GetSharedData() : nullptr;
    if (data == nullptr)
        return;
    // The module's own reference keeps this record alive for Update and for the gathering, even if
    // the component moves on to another one.
    data->AddRef();
    m_TemplateLightData = data;
    const int32_t id = object->GetInstanceID();
    // Ids are compared, not record pointers: a light that has merely replaced its shared data
    // keeps its pool, and UpdateLights copies the changed values into the records.
    if (id != m_TemplateLightID)
    {
        // Copies of an earlier template are never reused.
        ReleaseBothLightLists();
        m_TemplateLightID = id;
    }
}

void LightsModule::RecycleUnusedLights()
{
    // A camera's count may only fall meanwhile, never rise: gathering runs during culling, which
    // never overlaps this system's update, stop or cleanup.
    assert(m_Gathering.load(std::memory_order_acquire) == 0 && "particle lights recycled while a camera gathers them");
    SharedLightData* record = m_ActiveLights.GetFirst();
    while (record != nullptr)
    {
        // Read before Remove, which clears the record's links.
        SharedLightData* next = ParticleLightList::GetNext(*record);
        // A count of 1 is the module's own reference. With A, B and C active and B held by a
        // camera, A and C go to the free list in that order and B stays active.
        if (record->GetRefCount() == 1)
        {
            m_ActiveLights.Remove(*record);
            m_FreeLights.PushBack(*record);
        }
        record = next;
    }
}

void LightsModule::InitRandom(uint32_t seed)
{
    lightRandom.InitState(seed);
    ratioAccumulator = 0.0f;
}

// Both modes write a bit for every particle from first to the current count, so no bit left over
// from an earlier particle in the same slot survives.
void LightsModule::SelectParticles(ParticleSystemParticles& particles, size_t first, size_t n)
{
    // Without storage for the bits nothing is drawn and the carry does not move.
    if (!particles.usesLightBits)
        return;
    const size_t count = particles.GetParticleCount();
    // The random mode ignores n: each particle from first onwards gets its own draw.
    if (randomDistribution)
    {
        for (size_t i = first; i < count; ++i)
        {
            // A ratio of 0 has to be handled apart, because a draw of exactly 0 would pass the
            // test below. It also leaves the random stream where it was.
            if (ratio == 0.0f)
            {
                particles.SetLightBit(i, false);
                continue;
            }
            const float r = lightRandom.GetFloat();
            // Written so that a NaN ratio compares false and clears the bit.
            particles.SetLightBit(i, ratio >= r);
        }
        return;
    }
    for (size_t i = first; i < count; ++i)
    {
        bool on = false;
        if (n > 0)
        {
            --n;
            // The carry spreads the lights evenly. With ratio 0.5 from an empty carry it goes 0.5,
            // 1.0, 0.5, so of three particles the second is chosen and 0.5 is left for the next
            // spawn.
            ratioAccumulator += ratio;
            if (ratioAccumulator >= 1.0f)
            {
                on = true;
                // With ratio at most 1 and a carry below 1 the sum stays below 2, so one
                // subtraction brings it back under 1.
                ratioAccumulator -= 1.0f;
            }
        }
        // Particles past the n new ones come here with on still false and are cleared without
        // touching the carry.
        particles.SetLightBit(i, on);
    }
}

// Takes the oldest free record, or clones the template when the pool is empty. The template must
// be set, as Update checks. The record joins the end of the active list, so new records follow the
// order of the particles, behind any that cameras still hold.
SharedLightData* LightsModule::AcquireRecord()
{
    SharedLightData* record = m_FreeLights.GetFirst();
    if (record != nullptr)
        m_FreeLights.Remove(*record);
    else
    {
        // The copy gets an instance id of its own rather than sharing the template's.
        record = SharedLightData::CloneShared(*m_TemplateLightData, kMemParticles, NextInstanceID());
        if (record == nullptr)
            return nullptr;
    }
    m_ActiveLights.PushBack(*record);
    return record;
}

void LightsModule::Update(ParticleSystem& system, ParticleSystemParticles& particles)
{
    // Runs before the template test, so last update's records return to the pool even when there
    // is no template to light anything with.
    RecycleUnusedLights();
    if (m_TemplateLightData == nullptr)
        return;
    // Particles simulated in world space already have world positions; in the other cases the
    // system's matrix brings them there.
    const Matrix4x4f simulation =
        system.GetMainState().moveWithTransform == kParticleSimulationSpaceWorld ? Matrix4x4f::identity : system.GetState().localToWorld;
    // A point light shines the same in all directions, so the work of finding a rotation is left
    // out for it.
    UpdateLights(system, particles, simulation, m_TemplateLightData->m_Type != kLightPoint);
}

// Makes one record for each chosen particle and rewrites its matrices, colour, intensity and
// range, as it may come from the pool with another particle's values. maxLights plays no part
// here; it bounds the gathering.
void LightsModule::UpdateLights(ParticleSystem& system, ParticleSystemParticles& particles, const Matrix4x4f& simulation, bool oriented)
{
    const SharedLightData& source = *m_TemplateLightData;
    // The renderer's mode was taken on the main thread with the other renderer settings.
    const ParticleSystem::RendererSettings& renderer = system.GetRendererSettings();
    const bool meshSizing = particles.uses3DSize && renderer.present && renderer.renderMode == uint16_t(kParticleRenderModeMesh);
    const Vector3f& scale = system.GetState().emitterScale;
    // The geometric mean of the three axes, with the sign dropped so that a mirrored emitter still
    // has a positive factor. A scale of 2, 2, 2 gives the cube root of 8, which is 2.
    float k = std::pow(std::fabs((scale.x * scale.y) * scale.z), kCubeRootExponent);
    // Keeps the factor above zero for a flattened emitter; a NaN fails the comparison and becomes
    // 1e-5 as well.
    k = k > 1e-5f ? k : 1e-5f;
    const size_t count = particles.GetParticleCount();
    if (count == 0 || !particles.usesLightBits)
        return;
    const ParticleSystemModules& modules = system.GetModules();
    const bool colorOn = modules.color.GetEnabled();
    const bool colorBySpeedOn = modules.colorBySpeed.GetEnabled();
    // The sizes animated by other modules when they are kept, otherwise the sizes at birth.
    const ParticleSystemParticles::FloatArray* sizes = particles.usesSize ? particles.size : particles.startSize;
    const float baseRange = source.m_Type == kLightArea ? source.m_AreaLightRange : source.m_Range;

    for (size_t i = 0; i < count; ++i)
    {
        if (!particles.GetLightBit(i))
            continue;
        SharedLightData* record = AcquireRecord();
        // When no record can be made the update stops here, and the particles after this one get
        // no light this time.
        if (record == nullptr)
            return;
        const Vector3f position(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
        const Vector3f world = simulation.MultiplyPoint3(position);
        ManagedParticle particle;
        particles.CopyToScriptParticles(&particle, 1, int(i));
        // The elapsed share of the life: 5 seconds with 4 remaining gives 0.2. A start lifetime of
        // 0 would divide by zero, so it counts as the start of the curves.
        const float t = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;

        Matrix4x4f lightToWorld;
        if (!oriented)
            lightToWorld.SetTranslate(world);
        else
        {
            const Vector3f v = particle.velocity + particle.animatedVelocity;
            const float length = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
            // A particle at rest has no direction to face, so the light looks along +X of the
            // simulation space.
            const Vector3f direction = length > 1e-5f ? v / length : Vector3f(1.0f, 0.0f, 0.0f);
            const Vector3f forward = simulation.MultiplyVector3(direction);
            Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
            // Y as the up direction does not fix a rotation when the light looks along Y itself,
            // so X is tried next, and no rotation at all is the last resort.
            if (!QuaternionFromLookDirection(forward, Vector3f(0.0f, 1.0f, 0.0f), rotation) &&
                !QuaternionFromLookDirection(forward, Vector3f(1.0f, 0.0f, 0.0f), rotation))
                rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
            lightToWorld.SetTRS(world, rotation, Vector3f(1.0f, 1.0f, 1.0f));
        }
        record->m_LightToWorld = lightToWorld;
        // The inverse is rebuilt with each move, so both matrices in the record describe the same
        // place.
        Matrix4x4f::InvertAffine(lightToWorld, record->m_WorldToLight);

        // The draw depends on the particle's seed and the word alone, so a curve with a random
        // spread gives the same particle the same draw at each update and the range does not
        // flicker.
        const float rangeFactor = rangeCurve.Evaluate(t, ParticleRandom01(particle.randomSeed + kParticleRandomLightRange)) * k;
        const float intensityFactor = intensityCurve.Evaluate(t, ParticleRandom01(particle.randomSeed + kParticleRandomLightIntensity));
        record->m_Color = source.m_Color;
        record->m_Intensity = intensityFactor * source.m_Intensity;
        if (useParticleColor || alphaAffectsIntensity)
        {
            ColorRGBA32 c = particle.color;
            // Colour over lifetime comes first and colour by speed works on its result, both
            // starting from the particle's own colour.
            if (colorOn)
                modules.color.EvaluateParticleColor(particle, c);
            if (colorBySpeedOn)
                modules.colorBySpeed.EvaluateParticleColor(particle, c);
            // Replaces the template's colour instead of tinting it; the channels go from 0..255 to
            // 0..1.
            if (useParticleColor)
                record->m_Color = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
            // With a template intensity of 2, a flat curve at 1 and alpha 64, the result is 2 * 64
            // / 255, about 0.5.
            if (alphaAffectsIntensity)
                record->m_Intensity *= c.a / 255.0f;
        }
        float range = baseRange * rangeFactor;
        if (sizeAffectsRange)
        {
            float s = sizes[0][i];
            if (particles.uses3DSize)
            {
                const float x = sizes[0][i], y = sizes[1][i], z = sizes[2][i];
                // Mesh particles use the cube root of the volume: 2 by 4 by 1 gives 2. Others use
                // the square root of the face and ignore z: 2 by 8 gives 4.
                s = meshSizing ? std::pow((y * x) * z, kCubeRootExponent) : std::sqrt(x * y);
            }
            range = s * baseRange * rangeFactor;
        }
        record->m_Range = range;

        // Copied at every update, so a pooled record follows later edits of the template.
        record->m_Type = source.m_Type;
        record->m_CullingMask = source.m_CullingMask;
        record->m_SpotAngle = source.m_SpotAngle;
        record->m_Shadows = source.m_Shadows;
        record->m_Cookie = source.m_Cookie;
        record->m_CookieDescription = source.m_CookieDescription;
        record->m_HasCookie = source.m_HasCookie;
        record->m_DrawHalo = source.m_DrawHalo;
        record->m_ColorTemperature = source.m_ColorTemperature;
        record->m_UseColorTemperature = source.m_UseColorTemperature;
        // The derived values once here, so that cameras culling at the same time only read.
        record->Precalc();
    }
}

// Walks the active list for one camera and one light type and appends what lights its view. It
// changes no record but for the reference count, so several cameras can walk the same list at
// once.
void LightsModule::GatherVisibleLights(ExtraVisibleLightsEvent& event)
{
    const SharedLightData* source = m_TemplateLightData;
    if (source == nullptr || source->m_Type != event.lightType || event.jobData == nullptr || event.results == nullptr ||
        event.extraLights == nullptr || event.counter == nullptr)
        return;
    const LightCullingOutput& results = *event.results;
    if (results.context == nullptr || results.cullingParameters == nullptr)
        return;
    const ShadowCullingContext& context = *results.context;
    // The template decides for all of its copies.
    if (!IsExtraLightVisibleForCamera(*source, context.cullingMask))
        return;
    if (m_ActiveLights.IsEmpty() || maxLights <= 0)
        return;
    // Raised after the last early return, and the loop below has none, so each raise is matched by
    // the one decrement at the end.
    m_Gathering.fetch_add(1, std::memory_order_acq_rel);
    const bool stereo = context.stereo != 0;
    int32_t walked = 0;
    // The step counts each record walked, also one that a continue skips, so hidden and dim lights
    // use up places within maxLights.
    for (SharedLightData* record = m_ActiveLights.GetFirst(); record != nullptr && walked < maxLights;
         record = ParticleLightList::GetNext(*record), ++walked)
    {
        const float range = record->m_Type == kLightArea ? record->m_AreaLightRange : record->m_Range;
        // The negated comparisons also skip a NaN range or intensity.
        if (!(range >= 1e-6f) || !(record->m_Intensity >= 1e-6f))
            continue;
        LightBoundingSphere sphere;
        sphere.center = record->m_LightToWorld.GetPosition();
        sphere.radius = range;
        const float behind = DistanceBehindNearestPlane(sphere.center, results.cullingParameters->cullingPlanes, 6);
        // A sphere wholly outside a plane is dropped: with range 10 and a centre 12 behind the
        // plane, nothing of it reaches the view.
        if (!(sphere.radius > behind))
            continue;
        // Both rectangles start as the full view.
        Rectf rects[2] = {Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1)};
        uint32_t rectValid = 0;
        ComputeLightScreenRect(context, *record, rects, &rectValid);
        // Taken while the module's own reference is sure to keep the record alive; from here the
        // record outlasts recycling and release until the camera's list lets go.
        record->AddRef();
        ++*event.counter;
        VisibleLightEntry& entry = event.extraLights->Grow();
        FillLocalVisibleLight(event.jobData->viewPlane, context, *record, sphere, rects, stereo, true, 1.0f, entry);
    }
    m_Gathering.fetch_sub(1, std::memory_order_acq_rel);
}

// Runs once for each event, that is for one camera and one light type. All systems append to the
// same list and counter, while maxLights is applied to each system by itself.
void GatherParticleSystemLights(ExtraVisibleLightsEvent& event)
{
    const ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    for (ParticleSystem* system : manager->activeSystems)
        if (system != nullptr && system->GetModules().lights.GetEnabled())
            system->GetModules().lights.GatherVisibleLights(event);
}

namespace
{
// A path's place here is its property index. The getter, the setter, LightsSwitch and the mask
// below all rely on it: 0x3D is binary 111101, bits 0 and 2 to 5, which leaves ratio at 1 and the
// scalars from 6 on as floats.
const char* const kLightsPaths[] = {
    "LightsModule.enabled",
    "LightsModule.ratio",
    "LightsModule.randomDistribution",
    "LightsModule.useParticleColor",
    "LightsModule.sizeAffectsRange",
    "LightsModule.alphaAffectsIntensity",
    "LightsModule.rangeCurve.scalar",
    "LightsModule.rangeCurve.minScalar",
    "LightsModule.intensityCurve.scalar",
    "LightsModule.intensityCurve.minScalar",
};
constexpr int kLightsPropertyCount = int(sizeof(kLightsPaths) / sizeof(kLightsPaths[0]));
// enabled and the four switches.
constexpr uint32_t kLightsBoolMask = 0x3Du;

// Maps indices 2 to 5 to their fields and gives null for the rest, which lets the callers go on to
// the curves. The enabled flag is not here because it goes through GetEnabled and SetEnabled.
bool* LightsSwitch(LightsModule& module, int index)
{
    switch (index)
    {
    case 2: return &module.randomDistribution;
    case 3: return &module.useParticleColor;
    case 4: return &module.sizeAffectsRange;
    case 5: return &module.alphaAffectsIntensity;
    default: return nullptr;
    }
}

class LightsModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kLightsPaths, kLightsPropertyCount, kLightsBoolMask); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        LightsModule& module = system.GetModules().lights;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        if (index == 1)
            return module.ratio;
        if (bool* flag = LightsSwitch(module, index))
            return BoolToFloat(*flag);
        if (index >= 6 && index <= 9)
        {
            // Indices 6 and 7 belong to the range curve, 8 and 9 to the intensity curve; the even
            // one is the scalar, the odd one the minimum.
            const MinMaxCurve& curve = index < 8 ? module.rangeCurve : module.intensityCurve;
            return (index & 1) == 0 ? curve.scalar : curve.minScalar;
        }
        return 0.0f;
    }

    // Applies the same limits as a transfer to the one property written, so an animation cannot
    // push the ratio past 0..1 or a scalar below 0. An index past the table is ignored.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        LightsModule& module = system.GetModules().lights;
        if (index == 0)
            module.SetEnabled(FloatToBool(value));
        else if (index == 1)
            module.ratio = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        else if (bool* flag = LightsSwitch(module, index))
            *flag = FloatToBool(value);
        else if (index >= 6 && index <= 9)
        {
            MinMaxCurve& curve = index < 8 ? module.rangeCurve : module.intensityCurve;
            ((index & 1) == 0 ? curve.scalar : curve.minScalar) = value;
            if (curve.scalar < 0.0f)
                curve.scalar = 0.0f;
            if (curve.minScalar < 0.0f)
                curve.minScalar = 0.0f;
            // Comes after both limits, so that the curve's derived forms match the values kept.
            curve.RefreshPolynomialForms();
        }
    }
};

const LightsModuleBinding s_LightsModuleBinding;
// Must follow the binding above: objects in one source file are constructed in order, and this one
// hands out the binding's address.
const ParticleModulePropertyBindingRegistrar s_LightsModuleBindingRegistrar(kParticleBindingLightsModule, &s_LightsModuleBinding);
} // namespace
