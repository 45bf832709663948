// Lens flare sources, flare assets and flare layers with their stored forms, and the flare
// manager's registration, per-camera fades, visibility jobs and per-flare quad geometry.
#include "Runtime/Camera/LensFlare.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TransferReadChecks.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace
{
    // These constants exist for the calls that initialise them: the factory and the object size of
    // each class are recorded during static initialisation.
    const bool s_FlareFunctions = SetEngineClassFunctions(kTypeRecordFlare, ProduceEngineObject<Flare>, sizeof(Flare));
    const bool s_LensFlareFunctions = SetEngineClassFunctions(kTypeRecordLensFlare, ProduceEngineObject<LensFlare>, sizeof(LensFlare));
    const bool s_FlareLayerFunctions = SetEngineClassFunctions(kTypeRecordFlareLayer, ProduceEngineObject<FlareLayer>, sizeof(FlareLayer));

    // Stands for the texture class, which lives above the cameras, in "PPtr<Texture>".
    struct TextureReference
    {
        static const TypeRecord* GetTypeRecord() { return &kTypeRecordTexture; }
    };

    // The three functions are installed through the setters below and stay null until then. Each
    // use tests for null and falls back to a neutral result.
    FlareDeltaTimeFunction s_DeltaTime = nullptr;
    FlareRenderFunction s_Render = nullptr;
    FlareFogDensityFunction s_FogDensity = nullptr;
    FlareManager* s_Manager = nullptr;

    // Registered as a cleanup without a matching initialiser, because GetFlareManager builds the
    // manager on first use. Clearing the pointer matters: a later GetFlareManager would otherwise
    // return deleted memory.
    void DestroyFlareManager(void*)
    {
        if (s_Manager == nullptr)
            return;
        KAVRI_DELETE(s_Manager, kMemRenderer);
        s_Manager = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_FlareManagerCleanup(nullptr, DestroyFlareManager, 0);

    // Input and output of one visibility job. Slot i of the three arrays describes one flare, with
    // count slots filled. The camera's values are copied in so that the job need not touch the
    // camera, and the pointers lead into the manager's entry list and the camera's fade list,
    // neither of which may grow while jobs run.
    struct FlareVisibilityBatch
    {
        FlareEntry* entries[kFlareVisibilityBatchSize];
        float* fades[kFlareVisibilityBatchSize];
        Vector3f viewportPoints[kFlareVisibilityBatchSize];
        int32_t count;
        float farClip;
        Vector3f cameraPosition;
        float deltaTime;
    };

    // A missing module hides nothing: without physics every on-screen source is seen.
    bool RayHidden(const Vector3f& origin, const Vector3f& direction, float length, uint32_t layerMask)
    {
        const Ray ray(origin, direction);
        if (IRaycast* physics = GetPhysicsRaycastModule())
            if (physics->Raycast(ray, length, layerMask, 0, nullptr))
                return true;
        Physics2DModuleInterface* physics2D = GetPhysics2DModule();
        return physics2D != nullptr && physics2D->GetRayIntersection(ray, length, int(layerMask), nullptr);
    }

    // The visibility jobs cast rays from several threads: the physics modules synchronise their
    // transforms once before them and not from each query while they run.
    class ScopedPhysicsQuerySync
    {
    public:
        ScopedPhysicsQuerySync() : m_Physics(GetPhysicsModule()), m_Physics2D(GetPhysics2DModule())
        {
            // The order matters: transforms are synchronised while the modules' own setting is
            // still in force, and only then is the setting saved and switched off for the duration
            // of the jobs.
            if (m_Physics != nullptr)
                m_Physics->SyncTransformsIfAutoSync();
            if (m_Physics2D != nullptr)
                m_Physics2D->AutoSyncTransforms();
            if (m_Physics != nullptr)
            {
                m_AutoSync = m_Physics->GetAutoSyncTransforms();
                m_Physics->SetAutoSyncTransforms(false);
            }
            if (m_Physics2D != nullptr)
            {
                m_AutoSync2D = m_Physics2D->GetAutoSyncTransforms();
                m_Physics2D->SetAutoSyncTransforms(false);
            }
        }
        // Puts back the settings the constructor saved. UpdateVisibility declares this object
        // before it schedules anything, so it runs only after the wait for the jobs, and on the
        // early return too.
        ~ScopedPhysicsQuerySync()
        {
            if (m_Physics != nullptr)
                m_Physics->SetAutoSyncTransforms(m_AutoSync);
            if (m_Physics2D != nullptr)
                m_Physics2D->SetAutoSyncTransforms(m_AutoSync2D);
        }
        ScopedPhysicsQuerySync(const ScopedPhysicsQuerySync&) = delete;
        ScopedPhysicsQuerySync& operator=(const ScopedPhysicsQuerySync&) = delete;

    private:
        // The module pointers are kept from construction, so the destructor restores exactly the
        // modules whose setting was changed.
        PhysicsModuleInterface* m_Physics;
        Physics2DModuleInterface* m_Physics2D;
        bool m_AutoSync = false;
        bool m_AutoSync2D = false;
    };

    // Decides for each flare of the batch whether it is seen, target 1, or not, target 0, and
    // moves its fade one step that way. Jobs can run side by side because each flare sits in one
    // batch only, so no two jobs write the same fade.
    void FlareVisibilityJob(void* userData)
    {
        FlareVisibilityBatch& batch = *static_cast<FlareVisibilityBatch*>(userData);
        for (int32_t i = 0; i < batch.count; ++i)
        {
            const FlareEntry& entry = *batch.entries[i];
            const Vector3f& point = batch.viewportPoints[i];
            // The comparisons are strict: a source exactly on the edge of the viewport, at 0 or 1,
            // counts as off screen.
            const bool onScreen = point.x > 0.0f && point.x < 1.0f && point.y > 0.0f && point.y < 1.0f;
            float target = 0.0f;
            if (entry.directional != 0)
            {
                // A directional entry keeps the direction its light shines in as its position, so
                // the negated vector leads from the camera back towards the source. With no
                // distance to a source to use, the ray gets a fixed length.
                if (onScreen && !RayHidden(batch.cameraPosition, -entry.position, 10000.0f, ~entry.ignoreLayers))
                    target = 1.0f;
            }
            // A point behind the camera projects mirrored into the view: only sources in front of
            // it can be seen.
            else if (onScreen && point.z > 0.0f && point.z < batch.farClip)
            {
                const Vector3f toSource = entry.position - batch.cameraPosition;
                const float distance = Magnitude(toSource);
                // A source exactly at the camera has distance 0; the fixed direction avoids a
                // division by zero.
                const Vector3f direction = distance > 0.0f ? toSource / distance : Vector3f(0, 0, 1);
                // The ray ends at the source, so objects behind it do not hide the flare.
                if (!RayHidden(batch.cameraPosition, direction, distance, ~entry.ignoreLayers))
                    target = 1.0f;
            }
            *batch.fades[i] = StepFlareFade(*batch.fades[i], target, entry.fadeSpeed, batch.deltaTime);
        }
    }

    // The one by one rectangle turns pixel coordinates into viewport coordinates from 0 to 1. The
    // job uses the z of the result as the depth to compare with the far plane.
    Vector3f WorldToViewportPoint(Camera& camera, const Vector3f& world)
    {
        Vector3f out;
        ProjectPoint(world, camera.GetCameraToWorldMatrix(), camera.GetWorldToClipMatrix(), RectInt{0, 0, 1, 1}, &out);
        return out;
    }

    // Clamps, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and anything above 1
    // gives 255. The clamp has to come first, since converting an out-of-range float to uint8_t is
    // undefined.
    uint8_t ColorByte(float c)
    {
        c = std::min(1.0f, std::max(0.0f, c));
        return uint8_t(255.0f * c + 0.5f);
    }

    // The matrix is stored by columns, with the translation in elements 12 to 14. There is no
    // division by w, so this suits camera and object matrices but not projections.
    Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
    {
        return Vector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    }

    // Like TransformPoint without the translation: for directions, which must not move with the
    // camera's position.
    Vector3f RotateVector(const Matrix4x4f& m, const Vector3f& v)
    {
        return Vector3f(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z, m[2] * v.x + m[6] * v.y + m[10] * v.z);
    }
}

void SetFlareDeltaTimeFunction(FlareDeltaTimeFunction function) { s_DeltaTime = function; }
void SetFlareRenderFunction(FlareRenderFunction function) { s_Render = function; }
void SetFlareFogDensityFunction(FlareFogDensityFunction function) { s_FogDensity = function; }
// Without an installed function the density is 0, which makes the fog factor in BuildFlareVertices
// exp(0) = 1 and leaves the flare undimmed.
float GetFlareFogDensity() { return s_FogDensity != nullptr ? s_FogDensity() : 0.0f; }
// The fallback of 1 makes a fade step as large as the fade speed: at the default speed of 3 a
// flare appears or vanishes completely in a single update.
float GetFlareDeltaTime() { return s_DeltaTime != nullptr ? s_DeltaTime() : 1.0f; }

// ---- Flare ----

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Color, "m_Color", kCompactValueFlag);
    // The flags travel as bools through local copies, and the fields are written back only when
    // reading, so writing an element never alters it.
    bool useLightColor = m_UseLightColor != 0, rotate = m_Rotate != 0, zoom = m_Zoom != 0, fade = m_Fade != 0;
    transfer.Transfer(useLightColor, "m_UseLightColor");
    transfer.Transfer(rotate, "m_Rotate");
    transfer.Transfer(zoom, "m_Zoom");
    transfer.Transfer(fade, "m_Fade");
    if (TransferFunction::IsReading())
    {
        m_UseLightColor = useLightColor;
        m_Rotate = rotate;
        m_Zoom = zoom;
        m_Fade = fade;
    }
}

const TypeRecord* Flare::GetTypeRecord() { return &kTypeRecordFlare; }

// A new flare has no elements until Reset or a read fills the list.
Flare::Flare(MemLabel label) : NamedObject(label), m_Elements(label), m_FlareTexture(0), m_TextureLayout(0), m_UseFog(true) {}

void Flare::Reset()
{
    NamedObject::Reset();
    m_Elements.clear();
    // Starting with one element gives a freshly reset flare something to draw.
    m_Elements.push_back(FlareElement{0, 0.0f, 0.5f, ColorRGBAf(1, 1, 1, 0), 1, 0, 1, 1});
    m_TextureLayout = 0;
    m_UseFog = true;
}

template<typename TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    PPtr<TextureReference> texture(m_FlareTexture);
    int32_t layout = m_TextureLayout;
    // Elements are read into a temporary list, so a read that fails part way leaves the flare's
    // own list untouched. For the other transfers the list is filled first, because it is then the
    // source of the data.
    dynamic_array<FlareElement> elements(kMemTempAlloc);
    if (!TransferFunction::IsReading())
        elements.assign(m_Elements.begin(), m_Elements.end());
    bool useFog = m_UseFog;
    transfer.Transfer(texture, "m_FlareTexture");
    transfer.Transfer(layout, "m_TextureLayout");
    transfer.Transfer(elements, "m_Elements");
    transfer.Align();
    transfer.Transfer(useFog, "m_UseFog");
    // The reference is stored back under a condition of its own: StoresReferences decides here,
    // not IsReading.
    if (StoresReferences(transfer))
        m_FlareTexture = texture.GetInstanceID();
    // A stored form that ends early is refused whole: the flare keeps what it had.
    if (TransferFunction::IsReading() && !ReadFailed(transfer))
    {
        m_TextureLayout = layout;
        m_Elements.assign(elements.begin(), elements.end());
        m_UseFog = useFog;
    }
}

// The template's body is visible only in this source file, so each transfer type in use has to be
// instantiated here; a new one without its line would fail to link.
template void Flare::Transfer(StreamWriteTransfer& transfer);
template void Flare::Transfer(StreamReadTransfer& transfer);
template void Flare::Transfer(PPtrRemapTransfer& transfer);
template void Flare::Transfer(TypeTreeBuildTransfer& transfer);
template void Flare::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Flare)

// ---- LensFlare ----

const TypeRecord* LensFlare::GetTypeRecord() { return &kTypeRecordLensFlare; }

// The handle starts at -1 for "not registered", since 0 is a valid index into the manager's
// entries. The default of 6 for the ignored layers has bits 1 and 2 set, so objects on layers 1
// and 2 do not hide the flare.
LensFlare::LensFlare(MemLabel label)
    : Behaviour(label)
    , m_Flare(0)
    , m_Color(1, 1, 1, 0)
    , m_Brightness(1.0f)
    , m_FadeSpeed(3.0f)
    , m_IgnoreLayers(6)
    , m_Directional(false)
    , m_Handle(-1)
{
}

// Neither the handle nor the manager's entry is touched: a registered source stays registered, and
// its entry takes the defaults at the next PushSettings.
void LensFlare::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBAf(1, 1, 1, 0);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers = 6;
    m_Directional = false;
}

// Loading overwrites the fields directly, past the setters, so a registered source has to copy
// them into its entry again.
void LensFlare::OnLoaded()
{
    Behaviour::OnLoaded();
    if (m_Handle != -1)
        PushSettings();
}

// Same scheme as Flare's: everything goes through local copies, and the settings are taken over
// together only after a complete read. The order of the Transfer calls is the stored order, so
// moving one changes the format.
template<typename TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    PPtr<Flare> flare(m_Flare);
    ColorRGBAf color = m_Color;
    float brightness = m_Brightness, fadeSpeed = m_FadeSpeed;
    BitField ignore = {m_IgnoreLayers};
    bool directional = m_Directional;
    transfer.Transfer(flare, "m_Flare");
    transfer.Transfer(color, "m_Color", kCompactValueFlag);
    transfer.Transfer(brightness, "m_Brightness");
    transfer.Transfer(fadeSpeed, "m_FadeSpeed");
    transfer.Transfer(ignore, "m_IgnoreLayers");
    transfer.Transfer(directional, "m_Directional");
    transfer.Align();
    if (StoresReferences(transfer))
        m_Flare = flare.GetInstanceID();
    if (TransferFunction::IsReading() && !ReadFailed(transfer))
    {
        m_Color = color;
        m_Brightness = brightness;
        m_FadeSpeed = fadeSpeed;
        m_IgnoreLayers = ignore.m_Bits;
        m_Directional = directional;
    }
}

template void LensFlare::Transfer(StreamWriteTransfer& transfer);
template void LensFlare::Transfer(StreamReadTransfer& transfer);
template void LensFlare::Transfer(PPtrRemapTransfer& transfer);
template void LensFlare::Transfer(TypeTreeBuildTransfer& transfer);
template void LensFlare::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(LensFlare)

void LensFlare::AddToManager()
{
    // The entry handed out may be a reused one that still carries another source's settings, so
    // PushSettings has to follow at once.
    m_Handle = GetFlareManager().AddFlare();
    PushSettings();
}

void LensFlare::RemoveFromManager()
{
    // DeleteFlare ignores a handle out of range, so removing a source that was never added does
    // nothing.
    GetFlareManager().DeleteFlare(m_Handle);
    m_Handle = -1;
}

// Copies the component's settings into its entry in the manager, which is what the visibility pass
// reads. The position is not among them: UpdateVisibility fetches it from the transform on each
// pass.
void LensFlare::PushSettings()
{
    FlareManager& manager = GetFlareManager();
    if (m_Handle < 0 || size_t(m_Handle) >= manager.GetEntryCount())
        return;
    FlareEntry& entry = manager.GetEntry(m_Handle);
    GameObject* gameObject = GetGameObjectPtr();
    entry.inUse = 1;
    entry.transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Flare* flare = PPtr<Flare>(m_Flare).Get();
    // The entry keeps the instance ID and not a pointer; it is 0 when the reference does not
    // resolve to a flare.
    entry.flareId = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.directional = m_Directional ? 1 : 0;
    entry.brightness = m_Brightness;
    entry.color = m_Color;
    entry.fadeSpeed = m_FadeSpeed;
    // Masking with 31 keeps the shift defined for any layer value. Without a game object the
    // source counts as being on layer 0.
    entry.layerMask = gameObject != nullptr ? 1u << (gameObject->GetLayer() & 31) : 1u;
    entry.ignoreLayers = m_IgnoreLayers;
}

// Like the other setters, this changes the component and, while it is registered, its entry in the
// manager as well, so the next visibility pass sees the new value.
void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    if (m_Handle != -1)
        PushSettings();
}

void LensFlare::SetFadeSpeed(float fadeSpeed)
{
    m_FadeSpeed = fadeSpeed;
    if (m_Handle != -1)
        PushSettings();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    if (m_Handle != -1)
        PushSettings();
}

void LensFlare::SetFlare(Flare* flare)
{
    m_Flare = flare != nullptr ? flare->GetInstanceID() : 0;
    if (m_Handle != -1)
        PushSettings();
}

// ---- FlareLayer ----

const TypeRecord* FlareLayer::GetTypeRecord() { return &kTypeRecordFlareLayer; }

namespace
{
    // Finds the camera on the same game object as the component, or null when there is no game
    // object.
    Camera* CameraOf(const Component& component)
    {
        GameObject* gameObject = component.GetGameObjectPtr();
        return gameObject != nullptr ? static_cast<Camera*>(gameObject->GetComponentOfType(&kTypeRecordCamera)) : nullptr;
    }
}

// A layer without a camera does nothing, because AddCamera ignores null. As null is never stored,
// RemoveCamera finds nothing for it either.
void FlareLayer::AddToManager() { GetFlareManager().AddCamera(CameraOf(*this)); }

void FlareLayer::RemoveFromManager() { GetFlareManager().RemoveCamera(CameraOf(*this)); }

// ---- Layout, fade and geometry ----

FlareImageRect GetFlareImageRect(int32_t layout, uint32_t image, float hx, float hy)
{
    const float m = float(image);
    if (layout == 0)
    {
        // Image 0 takes the whole upper half. hx and hy pull the edges in by half a texel, so that
        // filtering does not pick up the neighbouring image.
        if (image == 0)
            return {hx, hy, 1.0f - hx, 0.5f - hy};
        // The lower half holds four images in two columns and two rows. Image 3 gives k = 2,
        // column 0, row 1: u from 0 to 0.5 and v from 0.75 to 1, before the inset.
        const uint32_t k = image - 1;
        const float col = float(k % 2), row = float(k / 2);
        return {0.5f * col + hx, 0.5f + 0.25f * row + hy, 0.5f * (col + 1.0f) - hx, 0.5f + 0.25f * (row + 1.0f) - hy};
    }
    if (layout == 1)
    {
        if (image == 0)
            return {0.0f, 0.0f, 1.0f - hx, 0.5f - hy};
        if (image == 1)
            return {0.0f, 0.5f, 0.5f - hx, 0.75f - hy};
        if (image == 2)
            return {0.0f, 0.75f, 0.5f - hx, 1.0f - hy};
        // Images 3 to 10 fill the lower right quarter in two columns and four rows. Image 6 gives
        // k = 3, column 1, row 1: u from 0.75 to 1 and v from 0.625 to 0.75, before the inset.
        const uint32_t k = image - 3;
        const float col = float(k % 2), row = float(k / 2);
        return {0.5f + 0.25f * col + hx, 0.5f + 0.125f * row + hy, 0.5f + 0.25f * (col + 1.0f) - hx, 0.5f + 0.125f * (row + 1.0f) - hy};
    }
    // Grids of (layout - 1) squared cells; layouts below 0 are treated as the one-cell grid.
    const uint32_t c = layout >= 2 ? uint32_t(layout - 1) : 1u;
    const float cf = float(c);
    (void)m;
    // Images count along the rows. Layout 4 has three cells a side, so image 5 lands in column 2,
    // row 1: u from 2/3 to 1 and v from 1/3 to 2/3, before the inset.
    const float col = float(image % c), row = float(image / c);
    return {col / cf + hx, row / cf + hy, (col + 1.0f) / cf - hx, (row + 1.0f) / cf - hy};
}

// Moves a fade towards its target, going out at half the speed it comes in. With speed 3 and a
// time step of 0.1 the step is 0.3: a fade of 0.5 rises to 0.8 or falls to 0.35. The clamps are 1
// and 0, not the target, which fits the only targets the visibility job passes.
float StepFlareFade(float fade, float target, float fadeSpeed, float deltaTime)
{
    const float step = fadeSpeed * deltaTime;
    if (fade < target)
        return std::min(1.0f, fade + step);
    if (fade > target)
        return std::max(0.0f, fade - 0.5f * step);
    return fade;
}

// Writes one quad of four vertices per element, so out must hold 4 * elementCount vertices.
// Elements lie on the line from the source through the middle of the view, all at the source's
// depth. Positions are in view space normally and in world space for stereo.
void BuildFlareVertices(const FlareDrawRecord& record, FlareVertex* out)
{
    // A directional source is placed directionalDepth away, against the direction its light shines
    // in, and is only rotated, so moving the camera does not shift it.
    Vector3f source = record.directional != 0 ? RotateVector(record.worldToCamera, -record.position * record.directionalDepth)
                                              : TransformPoint(record.worldToCamera, record.position);
    const float x = source.x, y = source.y, z = source.z;
    const float planar = std::sqrt(x * x + y * y);
    // (dx, dy) is the unit direction from the middle of the view to the source: for x = 3, y = 4
    // it is (0.6, 0.8). Close to the middle there is no usable direction, and (1, 0) stands in to
    // avoid dividing by almost zero.
    float dx = 1.0f, dy = 0.0f;
    if (planar > 1e-5f)
    {
        dx = x / planar;
        dy = y / planar;
    }
    float intensity = record.intensity;
    if (record.useFog != 0)
    {
        // Squaring makes the sign of z irrelevant. Density 0.01 at depth 100 gives exp(-1), about
        // 0.37. The dimmed intensity also shrinks the elements that have m_Zoom set, not just
        // their colour.
        const float f = record.fogDensity * z;
        intensity *= std::exp(-(f * f));
    }
    const float g = LinearToGammaSpace(intensity);
    const Vector3f cameraPosition = record.cameraToWorld.GetPosition();

    const FlareElement* elements = record.Elements();
    for (int32_t e = 0; e < record.elementCount; ++e)
    {
        const FlareElement& element = elements[e];
        const FlareImageRect rect = GetFlareImageRect(record.textureLayout, element.m_ImageIndex, record.halfTexelX, record.halfTexelY);
        // GetFlareImageRect counts v from the top, while the vertices use v from the bottom, hence
        // the flip.
        const float v0 = 1.0f - rect.vMin, v1 = 1.0f - rect.vMax;
        // Position 0 puts the element on the source, 1 in the middle of the view and 2 mirrored on
        // the far side. For a source at (4, 2) a position of 1.5 gives (-2, -1).
        const Vector3f centre((1.0f - element.m_Position) * x, (1.0f - element.m_Position) * y, z);
        // Scaling by z cancels the perspective division, so an element keeps its size on screen
        // however far away the source is. s takes the sign of z, and the texture coordinates of
        // the corners below are assigned to match.
        const float s = z * element.m_Size * (element.m_Zoom != 0 ? 0.01f * intensity : 0.01f);
        // The corners are (-t, -u), (u, -t), (t, u) and (-u, t), each a quarter turn from the one
        // before. With t = u = s they form an upright square. Rotated, the first corner points
        // along (dx, dy), and 1.4, about the square root of 2, keeps the corner as far from the
        // centre as in the upright square.
        const float t = element.m_Rotate != 0 ? dx * 1.4f * s : s;
        const float u = element.m_Rotate != 0 ? dy * 1.4f * s : s;

        ColorRGBAf c = element.m_Color;
        // An element tinted by the light's colour is dimmed by the intensity only when m_Fade is
        // set; an untinted one is always dimmed.
        if (element.m_UseLightColor != 0)
        {
            c = ColorRGBAf(c.r * record.color.r, c.g * record.color.g, c.b * record.color.b, c.a * record.color.a);
            if (element.m_Fade != 0)
                c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
        }
        else
            c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
        uint8_t bytes[4] = {ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a)};
        // Red, green and blue are converted from the already rounded bytes; alpha stays as it is.
        if (record.linearColorSpace)
            for (int i = 0; i < 3; ++i)
                bytes[i] = ColorByte(GammaToLinearSpace(bytes[i] / 255.0f));

        FlareVertex* quad = out + 4 * e;
        if (record.stereo == 0)
        {
            const float cx = centre.x, cy = centre.y;
            quad[0] = FlareVertex{Vector3f(cx - t, cy - u, z), {}, Vector2f(rect.uMax, v0)};
            quad[1] = FlareVertex{Vector3f(cx + u, cy - t, z), {}, Vector2f(rect.uMin, v0)};
            quad[2] = FlareVertex{Vector3f(cx + t, cy + u, z), {}, Vector2f(rect.uMin, v1)};
            quad[3] = FlareVertex{Vector3f(cx - u, cy + t, z), {}, Vector2f(rect.uMax, v1)};
        }
        else
        {
            const Vector3f p = TransformPoint(record.cameraToWorld, centre);
            // The quad is turned towards the camera's position rather than laid parallel to the
            // view plane, so one set of world-space vertices can serve both eyes.
            const Vector3f forward = cameraPosition - p;
            Matrix3x3f basis;
            Vector3f up = element.m_Rotate != 0 ? Vector3f(0, 1, 0) : record.cameraUp;
            if (!MatrixFromLookDirection(forward, up, basis))
            {
                // A rotating element straight above or below the camera has a forward vector
                // parallel to the world's up, which yields no basis, so the x axis takes its
                // place.
                up = element.m_Rotate != 0 ? Vector3f(1, 0, 0) : record.cameraUp;
                MatrixFromLookDirection(forward, up, basis);
            }
            const Vector3f r = basis.GetColumn(0), w = basis.GetColumn(1);
            quad[0] = FlareVertex{p - r * t - w * u, {}, Vector2f(rect.uMin, v0)};
            quad[1] = FlareVertex{p + r * u - w * t, {}, Vector2f(rect.uMax, v0)};
            quad[2] = FlareVertex{p + r * t + w * u, {}, Vector2f(rect.uMax, v1)};
            quad[3] = FlareVertex{p - r * u + w * t, {}, Vector2f(rect.uMin, v1)};
        }
        // All four corners share one colour, filled in here for both branches above.
        for (int i = 0; i < 4; ++i)
            std::copy(bytes, bytes + 4, quad[i].color);
    }
}

// ---- FlareManager ----

FlareManager::FlareManager(MemLabel label) : m_CameraFades(label), m_Entries(label), m_Material(nullptr), m_Label(label) {}

// The fade lists are held by plain pointers and owned by the manager, so they must be freed by
// hand, here or in RemoveCamera.
FlareManager::~FlareManager()
{
    for (CameraFades& camera : m_CameraFades)
        KAVRI_DELETE(camera.fades, m_Label);
}

FlareManager& GetFlareManager()
{
    if (s_Manager == nullptr)
        s_Manager = KAVRI_NEW(FlareManager, kMemRenderer)(kMemRenderer);
    return *s_Manager;
}

// Binary search over a list sorted by camera address, the order AddCamera maintains. The pointer
// returned leads into the list and is good only until a camera is added or removed.
FlareManager::CameraFades* FlareManager::FindCamera(Camera* camera)
{
    auto it = std::lower_bound(m_CameraFades.begin(), m_CameraFades.end(), camera,
        [](const CameraFades& a, Camera* b) { return uintptr_t(a.camera) < uintptr_t(b); });
    return it != m_CameraFades.end() && it->camera == camera ? it : nullptr;
}

dynamic_array<float>* FlareManager::GetCameraFades(Camera* camera)
{
    CameraFades* found = FindCamera(camera);
    return found != nullptr ? found->fades : nullptr;
}

// Handles are indexes into the entry list, and every camera's fade list has the same length and
// order. A free slot is reused before the list grows: with entries 0 to 2 and 1 deleted, the next
// call returns 1. Its fades go back to 0, so the new flare does not inherit the old one's
// visibility.
int32_t FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].inUse != 0)
            continue;
        m_Entries[i].inUse = 1;
        for (CameraFades& camera : m_CameraFades)
            (*camera.fades)[i] = 0.0f;
        return int32_t(i);
    }
    FlareEntry entry = {};
    entry.color = ColorRGBAf(0, 0, 0, 0);
    entry.position = Vector3f(0, 0, 0);
    entry.layerMask = 0xFFFFFFFFu;
    entry.ignoreLayers = 0xFFFFFFFFu;
    entry.fadeSpeed = 3.0f;
    entry.inUse = 1;
    m_Entries.push_back(entry);
    // Each camera's list has to grow together with the entries; UpdateVisibility indexes it with
    // the entry's index unchecked.
    for (CameraFades& camera : m_CameraFades)
        camera.fades->push_back(0.0f);
    return int32_t(m_Entries.size() - 1);
}

// Writes the same fields as LensFlare::PushSettings, for callers that pass them as arguments. It
// marks the slot as in use whatever its state was, so a handle must not be used here after
// DeleteFlare.
void FlareManager::UpdateFlare(int32_t handle, Flare* flare, Transform* transform, uint8_t directional, float brightness,
    const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers)
{
    if (handle < 0 || size_t(handle) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[size_t(handle)];
    entry.flareId = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.transform = transform;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
    entry.inUse = 1;
}

// The slot is only marked free. Erasing it would shift the later entries and break the handles
// their owners hold.
void FlareManager::DeleteFlare(int32_t handle)
{
    if (handle >= 0 && size_t(handle) < m_Entries.size())
        m_Entries[size_t(handle)].inUse = 0;
}

void FlareManager::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    CameraFades* found = FindCamera(camera);
    if (found == nullptr)
    {
        // Finds the insertion point that keeps the list sorted. An empty record is appended, the
        // records from that point on move up by one, and the new one goes into the gap.
        auto it = std::lower_bound(m_CameraFades.begin(), m_CameraFades.end(), camera,
            [](const CameraFades& a, Camera* b) { return uintptr_t(a.camera) < uintptr_t(b); });
        const size_t at = size_t(it - m_CameraFades.begin());
        dynamic_array<float>* fades = KAVRI_NEW(dynamic_array<float>, m_Label)(m_Label);
        m_CameraFades.push_back(CameraFades{nullptr, nullptr});
        std::move_backward(m_CameraFades.begin() + at, m_CameraFades.end() - 1, m_CameraFades.end());
        m_CameraFades[at] = CameraFades{camera, fades};
        found = &m_CameraFades[at];
    }
    // This also runs for a camera already in the list, whose flares then all start again from 0.
    found->fades->clear();
    found->fades->resize_initialized(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera* camera)
{
    CameraFades* found = FindCamera(camera);
    if (found == nullptr)
        return;
    // The list is freed before the record that holds its only pointer is erased.
    KAVRI_DELETE(found->fades, m_Label);
    m_CameraFades.erase(found);
}

// Updates the fades of the current camera only, and only when AddCamera has registered it.
// Everything read from the camera and the transforms is gathered here on the calling thread; the
// jobs just cast rays and step fades.
void FlareManager::UpdateVisibility()
{
    Camera* camera = GetCameraRegistry().GetCurrentCamera();
    dynamic_array<float>* fades = camera != nullptr ? GetCameraFades(camera) : nullptr;
    if (fades == nullptr)
        return;
    const float deltaTime = GetFlareDeltaTime();
    const Vector3f cameraPosition = camera->GetPosition();
    const float farClip = camera->GetFarClipPlane();

    dynamic_array<FlareVisibilityBatch> batches(kMemTempJobAlloc);
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        FlareEntry& entry = m_Entries[i];
        if (entry.inUse == 0)
            continue;
        // An entry without a transform keeps the position it last had.
        if (entry.transform != nullptr)
            entry.position = entry.directional != 0 ? entry.transform->TransformDirection(Vector3f(0, 0, 1)) : entry.transform->GetPosition();
        // A directional source has no place in the world, so a point one direction vector away
        // from the camera is projected for it.
        const Vector3f world = entry.directional != 0 ? cameraPosition + entry.position : entry.position;
        if (batches.empty() || batches.back().count == kFlareVisibilityBatchSize)
        {
            FlareVisibilityBatch batch = {};
            batch.farClip = farClip;
            batch.cameraPosition = cameraPosition;
            batch.deltaTime = deltaTime;
            batches.push_back(batch);
        }
        FlareVisibilityBatch& batch = batches.back();
        batch.entries[batch.count] = &entry;
        batch.fades[batch.count] = &(*fades)[i];
        batch.viewportPoints[batch.count] = WorldToViewportPoint(*camera, world);
        ++batch.count;
    }
    if (batches.empty())
        return;
    // Must outlive the jobs: its destructor switches the physics modules' automatic
    // synchronisation back on.
    ScopedPhysicsQuerySync physicsSync;
    dynamic_array<JobFunctionAndData> jobs(kMemTempJobAlloc);
    jobs.resize_uninitialized(batches.size());
    // Addresses of batches are taken only now that the list is complete, because adding a batch
    // can move the ones before it.
    for (size_t b = 0; b < batches.size(); ++b)
        jobs[b] = JobFunctionAndData{FlareVisibilityJob, &batches[b]};
    // Without a job queue the same function runs over the batches right here, with the same
    // result.
    if (!HasJobQueue())
    {
        for (FlareVisibilityBatch& batch : batches)
            FlareVisibilityJob(&batch);
        return;
    }
    JobFence fence;
    ScheduleMultipleJobs(fence, jobs.data(), int(jobs.size()));
    // The jobs point into local lists, into the entries and into the fades, so the function may
    // not return before they have finished.
    WaitForJobFence(fence);
}

// Drawing is left entirely to the installed function; until one is set, nothing is drawn.
void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera)
{
    if (s_Render != nullptr)
        s_Render(*this, worldToCamera);
}
