// Halo components and the halo manager: registration by handle, the stored form, the visibility
// pass into batches and the per-halo vertices the drawing layer's geometry jobs write.
#include "Runtime/Camera/Halo.h"

#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
    // Keeps a list of glow sprites and turns the visible ones into vertices for a render function
    // set from outside. A Halo copies its colour, size, transform pointer and layer bit into a
    // manager entry found by handle. FillBatches refreshes positions, drops hidden entries and
    // copies the rest into batches, and BuildHaloVertices works from those copies alone. The
    // manager is one global that must exist before halos register, since AddToManager does nothing
    // without it.
    const bool s_HaloClassesRegistered = RegisterHaloLayerClass();

    HaloManager* s_Manager = nullptr;
    HaloRenderFunction s_Render = nullptr;

    // The texture coordinates of the rim points in strip order; every centre point takes (0.5, 0.5).
    const Vector2f kRimUV[9] = {Vector2f(0, 0.5f), Vector2f(0, 0), Vector2f(0.5f, 0), Vector2f(1, 0), Vector2f(1, 0.5f),
        Vector2f(1, 1), Vector2f(0.5f, 1), Vector2f(0, 1), Vector2f(0, 0.5f)};
    // The rim points as multiples of the size along the right and up axes.
    const float kRimX[9] = {-1, -1, 0, 1, 1, 1, 0, -1, -1};
    // Nine entries describe eight distinct points: the last repeats the first so that the outline
    // closes.
    const float kRimY[9] = {0, -1, -1, -1, 0, 1, 1, 1, 0};

    // Centre, centre, then rim i and centre for the nine rim points, then the last centre: 21.
    template<class Point>
    void BuildStrip(const Vector3f& centre, const Point& rim, Vector3f* out)
    {
        // Read as a triangle strip, the repeated centres leave eight real triangles (rim i,
        // centre, rim i + 1); the others have two equal corners and cover no area.
        out[0] = centre;
        out[1] = centre;
        for (int i = 0; i < 9; ++i)
        {
            out[2 + 2 * i] = rim(kRimX[i], kRimY[i]);
            out[3 + 2 * i] = centre;
        }
        out[20] = centre;
    }

    uint8_t UnitToByte(float v)
    {
        // With the arguments in this order a NaN becomes 0, so the cast below stays in range. 0.5
        // gives 128.
        v = std::min(1.0f, std::max(0.0f, v));
        return uint8_t(v * 255.0f + 0.5f);
    }
}

bool RegisterHaloLayerClass()
{
    // Both results are stored before they are combined, so a failure of the first does not skip
    // the second registration.
    const bool halo = SetEngineClassFunctions(kTypeRecordHalo, ProduceEngineObject<Halo>, sizeof(Halo));
    const bool layer = SetEngineClassFunctions(kTypeRecordHaloLayer, ProduceEngineObject<HaloLayer>, sizeof(HaloLayer));
    return halo && layer;
}

void SetHaloRenderFunction(HaloRenderFunction function) { s_Render = function; }
HaloRenderFunction GetHaloRenderFunction() { return s_Render; }

// ---- Halo ----

const TypeRecord* Halo::GetTypeRecord() { return &kTypeRecordHalo; }
const TypeRecord* HaloLayer::GetTypeRecord() { return &kTypeRecordHaloLayer; }

// Handle 0 means not registered; AddHalo gives out handles from 1.
Halo::Halo(MemLabel label) : Behaviour(label), m_Color(128, 128, 128, 255), m_Size(5.0f), m_Handle(0) {}

void Halo::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::OnLoaded()
{
    // Loading writes the fields without going through the setters, so an already registered halo
    // has to push them again.
    Behaviour::OnLoaded();
    if (m_Handle != 0)
        PushSettings();
}

template<typename TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // The halo holds no references of its own.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        ColorRGBA32 color = m_Color;
        float size = m_Size;
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(size, "m_Size");
        // A stored form that ends early is refused whole: the halo keeps what it had.
        if (TransferFunction::IsReading() && !ReadFailed(transfer))
        {
            m_Color = color;
            m_Size = size;
        }
    }
}

// The template body is visible only in this file, so each transfer type used elsewhere needs its
// instantiation here.
template void Halo::Transfer(StreamWriteTransfer& transfer);
template void Halo::Transfer(StreamReadTransfer& transfer);
template void Halo::Transfer(PPtrRemapTransfer& transfer);
template void Halo::Transfer(TypeTreeBuildTransfer& transfer);
template void Halo::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Halo)

void Halo::AddToManager()
{
    HaloManager* manager = GetHaloManager();
    if (manager == nullptr)
        return;
    // The handle must be stored before PushSettings, which finds the entry by it. Pair each call
    // with RemoveFromManager, or the earlier entry loses its only handle.
    m_Handle = manager->AddHalo();
    PushSettings();
}

void Halo::RemoveFromManager()
{
    HaloManager* manager = GetHaloManager();
    if (manager != nullptr && m_Handle != 0)
        manager->RemoveEntry(m_Handle);
    // Cleared even when the manager is already gone, so later setter calls do not push.
    m_Handle = 0;
}

void Halo::PushSettings()
{
    HaloManager* manager = GetHaloManager();
    if (manager == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Layer 5 gives mask 32; the & 31 keeps the shift within the word. Without a game object the
    // mask is layer 0's bit, and the null transform keeps the entry out of the batches.
    const uint32_t layerMask = gameObject != nullptr ? 1u << (gameObject->GetLayer() & 31) : 1u;
    manager->UpdateEntry(m_Handle, transform, m_Color, m_Size, layerMask);
}

void Halo::SetColor(const ColorRGBA32& color)
{
    m_Color = color;
    if (m_Handle != 0)
        PushSettings();
}

void Halo::SetSize(float size)
{
    m_Size = size;
    if (m_Handle != 0)
        PushSettings();
}

// ---- Geometry and vertices ----

void HaloGeometry::BuildFlat(const Vector3f& c, float s, Vector3f* out)
{
    // View space looks down -z, so adding to z brings the centre towards the camera, making a
    // shallow pyramid. Size 3 moves it by about 1.
    const Vector3f centre(c.x, c.y, c.z + 0.333f * s);
    BuildStrip(centre, [&](float x, float y) { return Vector3f(c.x + x * s, c.y + y * s, c.z); }, out);
}

void HaloGeometry::BuildFacingCamera(const Vector3f& c, float s, const Vector3f& cameraPosition, Vector3f* out)
{
    Matrix3x3f basis;
    const Vector3f look = c - cameraPosition;
    // A look direction along the y axis cannot form a basis with y as up, so x is tried instead.
    if (!MatrixFromLookDirection(look, Vector3f(0, 1, 0), basis))
        MatrixFromLookDirection(look, Vector3f(1, 0, 0), basis);
    const Vector3f right = basis.GetColumn(0), up = basis.GetColumn(1), forward = basis.GetColumn(2);
    const Vector3f centre = c - forward * (0.333f * s);
    BuildStrip(centre, [&](float x, float y) { return c + right * (x * s) + up * (y * s); }, out);
}

ColorRGBA32 GetHaloVertexColor(ColorRGBA32 c, float viewZ, float size, bool linearColorSpace)
{
    // Visible halos have viewZ <= -size, so a size of 0 never enters this branch and the division
    // is not reached.
    if (viewZ > -2.0f * size)
    {
        // k runs from 1 at -size to 256 at -2 size; the bytes are scaled in pairs as one word each.
        const int32_t k = int32_t(std::floor(255.0f * (-viewZ / size - 1.0f) + 0.5f)) + 1;
        const uint32_t scale = uint32_t(std::min(256, std::max(0, k)));
        // A byte times at most 256 fits in 16 bits, so the lower channel cannot carry into the
        // upper one. Size 5 at viewZ -7.5 gives scale 129, turning 128 into 64.
        const uint32_t rb = ((uint32_t(c.r) | uint32_t(c.b) << 16) * scale >> 8) & 0x00FF00FFu;
        const uint32_t ga = ((uint32_t(c.g) | uint32_t(c.a) << 16) * scale >> 8) & 0x00FF00FFu;
        c = ColorRGBA32(uint8_t(rb), uint8_t(ga), uint8_t(rb >> 16), uint8_t(ga >> 16));
    }
    // Conversion follows the fade, so the fade acts on the gamma values. Alpha is not converted.
    if (linearColorSpace)
    {
        c.r = UnitToByte(GammaToLinearSpace(c.r / 255.0f));
        c.g = UnitToByte(GammaToLinearSpace(c.g / 255.0f));
        c.b = UnitToByte(GammaToLinearSpace(c.b / 255.0f));
    }
    return c;
}

void BuildHaloVertices(const HaloBatch& batch, bool linearColorSpace, HaloVertex* out)
{
    Vector3f points[kHaloVertexCount];
    for (int32_t h = 0; h < batch.count && h < kHaloBatchSize; ++h)
    {
        const HaloEntry& entry = batch.entries[h];
        const ColorRGBA32 color = GetHaloVertexColor(entry.color, entry.viewPosition.z, entry.size, linearColorSpace);
        // Stereo batches get world space points and the others view space points, so whoever draws
        // them must choose the matrix by the same flag. The fade uses the view depth in both
        // cases.
        if (batch.stereo != 0)
            HaloGeometry::BuildFacingCamera(entry.worldPosition, entry.size, batch.cameraPosition, points);
        else
            HaloGeometry::BuildFlat(entry.viewPosition, entry.size, points);
        HaloVertex* vertices = out + size_t(h) * kHaloVertexCount;
        for (int v = 0; v < kHaloVertexCount; ++v)
        {
            // Odd positions from 3 on and the two ends are centres; even positions from 2 to 18 the rim.
            const bool rim = v >= 2 && v <= 18 && v % 2 == 0;
            vertices[v] = HaloVertex{points[v], color, rim ? kRimUV[(v - 2) / 2] : Vector2f(0.5f, 0.5f)};
        }
    }
}

// The output starts at out whatever the index, so the caller must pass the part of the buffer
// belonging to this batch.
void BuildHaloVertices(const HaloBatch* batches, int32_t batchIndex, bool linearColorSpace, HaloVertex* out)
{
    BuildHaloVertices(batches[batchIndex], linearColorSpace, out);
}

// ---- HaloManager ----

HaloManager::HaloManager(MemLabel label) : m_Entries(label), m_Material(nullptr) {}

HaloManager::~HaloManager() = default;

int32_t HaloManager::AddHalo()
{
    // Unique only while the last entry holds the highest handle, so keep the entries in order.
    // Removing 3 from 1, 2, 3 makes the next handle 3 again; holders must therefore forget a
    // handle once removed.
    const int32_t handle = m_Entries.empty() ? 1 : m_Entries.back().handle + 1;
    m_Entries.push_back(HaloEntry(handle));
    return handle;
}

// The pointer leads into the entry array, so do not keep it across AddHalo or RemoveEntry.
HaloEntry* HaloManager::FindEntryMutable(int32_t handle)
{
    for (HaloEntry& entry : m_Entries)
        if (entry.handle == handle)
            return &entry;
    return nullptr;
}

const HaloEntry* HaloManager::FindEntry(int32_t handle) const
{
    return const_cast<HaloManager*>(this)->FindEntryMutable(handle);
}

void HaloManager::UpdateEntry(int32_t handle, Transform* transform, const ColorRGBA32& color, float size, uint32_t layerMask)
{
    HaloEntry* entry = FindEntryMutable(handle);
    if (entry == nullptr)
        return;
    // Kept as a raw pointer and read in FillBatches, so the entry must be removed or updated
    // before the transform is destroyed.
    entry->transform = transform;
    entry->color = color;
    entry->size = size;
    entry->layerMask = layerMask;
}

void HaloManager::RemoveEntry(int32_t handle)
{
    HaloEntry* entry = FindEntryMutable(handle);
    if (entry != nullptr)
        m_Entries.erase(entry);
}

// Returns the number of visible halos, not of batches. The array must have room for the entry
// count divided by kHaloBatchSize, rounded up; with nothing visible it is left untouched.
int32_t HaloManager::FillBatches(const Matrix4x4f& worldToCamera, uint32_t cullingMask, const Vector3f& cameraPosition, bool stereo,
    HaloBatch* batches)
{
    int32_t visible = 0;
    HaloBatch* batch = nullptr;
    for (HaloEntry& entry : m_Entries)
    {
        // Lights add their entry before they fill it.
        if (entry.transform == nullptr)
            continue;
        entry.worldPosition = entry.transform->GetPosition();
        entry.viewPosition = worldToCamera.MultiplyPoint3(entry.worldPosition);
        // The negated test also drops a NaN depth. Size 5 is kept at z -5 and dropped at -4; the
        // fade is already down to 1/256 at that limit, so halos do not pop out.
        if (!(entry.viewPosition.z <= -entry.size) || (entry.layerMask & cullingMask) == 0)
            continue;
        if (batch == nullptr || batch->count == kHaloBatchSize)
        {
            batch = batch == nullptr ? batches : batch + 1;
            batch->cameraPosition = cameraPosition;
            batch->count = 0;
            batch->stereo = stereo ? 1 : 0;
        }
        // Copied after both positions are refreshed, since the vertex code reads them from the
        // batch.
        batch->entries[batch->count++] = entry;
        ++visible;
    }
    return visible;
}

void HaloManager::RenderHalos(bool hasReplacementShader, ShaderPassContext* passState, const Matrix4x4f& worldToCamera)
{
    if (!HasHalos(hasReplacementShader) || s_Render == nullptr)
        return;
    s_Render(*this, passState, worldToCamera);
}

void CreateHaloManager()
{
    if (s_Manager == nullptr)
        s_Manager = KAVRI_NEW(HaloManager, kMemDefault)(kMemDefault);
}

void DestroyHaloManager()
{
    if (s_Manager != nullptr)
        KAVRI_DELETE(s_Manager, kMemDefault);
    // Once this is null, halos that outlive the manager skip their calls to it, and
    // CreateHaloManager can make a new one.
    s_Manager = nullptr;
}

HaloManager* GetHaloManager() { return s_Manager; }
