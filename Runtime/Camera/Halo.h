// Halos: the Halo component and its stored form, the empty HaloLayer, the global halo manager (one
// entry per halo of a component or a light), the per-camera visibility pass into batches of 64 and
// the geometry of one halo. The device side (geometry jobs, material pass, the one draw) is
// installed by the drawing layer with SetHaloRenderFunction.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

class Transform;
class Material;
struct ShaderPassContext;

inline constexpr int32_t kHaloBatchSize = 64;
inline constexpr int32_t kHaloVertexCount = 21;
// Position, colour, first texture coordinate.
inline constexpr uint32_t kHaloVertexChannelMask = 13;

class Halo : public Behaviour
{
public:
    explicit Halo(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    void Reset() override;
    // Refreshes a registered halo's entry (transform, colour, size, layer mask) in place.
    void OnLoaded() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    // 0 while not registered.
    int32_t GetHandle() const { return m_Handle; }
    void SetColor(const ColorRGBA32& color);
    void SetSize(float size);

    ColorRGBA32 m_Color;
    float m_Size;

private:
    void PushSettings();
    int32_t m_Handle;
};

// A class without behaviour of its own: it takes no part in any manager.
class HaloLayer : public Behaviour
{
public:
    explicit HaloLayer(MemLabel label) : Behaviour(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Installs the factories of Halo and HaloLayer (static initialisers call it); false when the
// records are not engine classes.
bool RegisterHaloLayerClass();

struct HaloEntry
{
    Transform* transform;
    Vector3f worldPosition; // filled at draw time
    Vector3f viewPosition;  // world-to-camera of worldPosition, filled at draw time
    ColorRGBA32 color;
    float size;
    int32_t handle;
    uint32_t layerMask;

    HaloEntry() = default;
    explicit HaloEntry(int32_t entryHandle)
        : transform(nullptr)
        , worldPosition(0, 0, 0)
        , viewPosition(0, 0, 0)
        , color(0, 0, 0, 255)
        , size(1.0f)
        , handle(entryHandle)
        , layerMask(1)
    {
    }
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(HaloEntry) == 44, "a halo entry is eleven words");
#endif

// The unit of one vertex job: the visible entries copied in list order.
struct HaloBatch
{
    HaloEntry entries[kHaloBatchSize];
    Vector3f cameraPosition;
    int32_t count;
    uint8_t stereo;
};

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");

// The 21 points of one strip piece: centre twice, then rim and centre alternating around the
// square of half side `size`, ending on the centre twice so that consecutive halos join through
// degenerate triangles.
namespace HaloGeometry
{
    // In view space: the rim at the halo's depth, the centre a third of the size nearer.
    void BuildFlat(const Vector3f& centre, float size, Vector3f* out);
    // In world space, turned to face the camera position.
    void BuildFacingCamera(const Vector3f& centre, float size, const Vector3f& cameraPosition, Vector3f* out);
}
inline void BuildHaloGeometryView(const Vector3f& centre, float size, Vector3f* out) { HaloGeometry::BuildFlat(centre, size, out); }
inline void BuildHaloGeometryWorld(const Vector3f& centre, float size, const Vector3f& cameraPosition, Vector3f* out)
{
    HaloGeometry::BuildFacingCamera(centre, size, cameraPosition, out);
}

// The colour every vertex of a halo carries: faded inside twice its size, linear in linear space.
ColorRGBA32 GetHaloVertexColor(ColorRGBA32 color, float viewZ, float size, bool linearColorSpace);
// Writes kHaloVertexCount vertices per entry of the batch, in entry order.
void BuildHaloVertices(const HaloBatch& batch, bool linearColorSpace, HaloVertex* out);
void BuildHaloVertices(const HaloBatch* batches, int32_t batchIndex, bool linearColorSpace, HaloVertex* out);

class HaloManager;
// Draws the manager's halos for the current camera; the drawing layer installs it.
typedef void (*HaloRenderFunction)(HaloManager& manager, ShaderPassContext* passState, const Matrix4x4f& worldToCamera);
void SetHaloRenderFunction(HaloRenderFunction function);
HaloRenderFunction GetHaloRenderFunction();

class HaloManager
{
public:
    explicit HaloManager(MemLabel label);
    ~HaloManager();
    HaloManager(const HaloManager&) = delete;
    HaloManager& operator=(const HaloManager&) = delete;

    // Appends a default entry; its handle is the last entry's + 1, or 1 for an empty list.
    int32_t AddHalo();
    // Nothing happens for a handle no entry has.
    void UpdateEntry(int32_t handle, Transform* transform, const ColorRGBA32& color, float size, uint32_t layerMask);
    // Keeps the order of the other entries.
    void RemoveEntry(int32_t handle);
    void UpdateHalo(int32_t handle, Transform* transform, const ColorRGBA32& color, float size, uint32_t layerMask)
    {
        UpdateEntry(handle, transform, color, size, layerMask);
    }
    void RemoveHalo(int32_t handle) { RemoveEntry(handle); }

    // A camera rendering with a replacement shader draws no halos.
    bool HasHalos(bool hasReplacementShader) const { return !m_Entries.empty() && !hasReplacementShader; }
    void RenderHalos(bool hasReplacementShader, ShaderPassContext* passState, const Matrix4x4f& worldToCamera);

    // The visibility pass: refreshes every entry's positions, then copies those in front of the
    // camera by at least their size and on a layer of cullingMask into batches[0..], 64 each.
    // Entries without a transform are skipped. Returns the number copied; batches must hold
    // GetBatchCapacity() records.
    int32_t FillBatches(const Matrix4x4f& worldToCamera, uint32_t cullingMask, const Vector3f& cameraPosition, bool stereo,
        HaloBatch* batches);
    int32_t GetBatchCapacity() const { return int32_t((m_Entries.size() + kHaloBatchSize - 1) / kHaloBatchSize); }

    size_t GetEntryCount() const { return m_Entries.size(); }
    const HaloEntry& GetEntryAt(size_t index) const { return m_Entries[index]; }
    // Null for a handle no entry has.
    const HaloEntry* FindEntry(int32_t handle) const;
    // Built by the drawing layer from the graphics settings.
    Material*& GetMaterialSlot() { return m_Material; }

private:
    HaloEntry* FindEntryMutable(int32_t handle);

    dynamic_array<HaloEntry> m_Entries;
    Material* m_Material;
};

// Created and destroyed with the camera registry; null outside its life.
void CreateHaloManager();
void DestroyHaloManager();
HaloManager* GetHaloManager();
