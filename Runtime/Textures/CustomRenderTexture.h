// CustomRenderTexture: a render texture the engine fills itself, once from a colour, a texture or
// a material, then by an update material drawn over update zones, after loading, every frame or
// on request, optionally reading its own previous image through a second buffer. Textures that
// read other custom render textures are updated after them (CustomRenderTextureManager.h).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cstdint>

// Couples a render texture with the settings, update zones and read relations that decide when and
// where it is drawn. Zones are held twice, as UpdateZoneInfo records and as flat arrays cut into
// batches for the update shader, with a dirty flag between the two forms. Materials and textures
// are held as PPtr references whose resolving getters can give null. Links to other custom render
// textures are instance ids, kept for both directions.
class Material;

// Serves both the initialization mode and the update mode, which start out different:
// initialization on request, updates at load. The setters take a plain int32_t, so the type does
// not keep out other values.
enum CustomRenderTextureUpdateMode : int32_t
{
    kCustomRenderTextureAtLoad = 0,
    kCustomRenderTextureContinuous = 1,
    kCustomRenderTextureOnRequest = 2,
};

enum CustomRenderTextureInitSource : int32_t
{
    kCustomRenderTextureInitFromColorAndTexture = 0,
    kCustomRenderTextureInitFromMaterial = 1,
};

enum CustomRenderTextureUpdateZoneSpace : int32_t
{
    kCustomRenderTextureZoneNormalized = 0,
    kCustomRenderTextureZonePixels = 1,
};

// Has to agree with the length of the uniform arrays in the update shader, since a zone index of
// 16 would read past them. Forty zones of one pass therefore need three batches: 16, 16 and 8.
inline constexpr int32_t kCustomRenderTextureZonesPerBatch = 16;

// A vector stored with the compact-value flag on its own node, not on its members.
struct StoredCompactVector3
{
    // Borrowed, not owned: it points into the zone being transferred, so a read lands directly in
    // that zone. The wrapper must not outlive it.
    Vector3f* vector;
    // Reports the name of the wrapped type, so the stored node looks like a plain vector and the
    // wrapper does not show in the data.
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vector->x, "x");
        transfer.Transfer(vector->y, "y");
        transfer.Transfer(vector->z, "z");
        transfer.AddMetaFlag(kCompactValueFlag);
    }
};

// One update zone; the same record scripts hand over (nine 32-bit words) and files store.
struct UpdateZoneInfo
{
    // With size 1, centre 0.5 spans 0 to 1 on each axis, so a default zone covers the whole
    // texture in normalised space.
    Vector3f updateZoneCenter = Vector3f(0.5f, 0.5f, 0.5f);
    Vector3f updateZoneSize = Vector3f(1.0f, 1.0f, 1.0f);
    float rotation = 0.0f;
    // -1 names no pass of its own. The zone test leaves it so and gets pass 0, the shader pass set
    // on the texture.
    int32_t passIndex = -1;
    // Uses one byte of the ninth word; the vectors, rotation and pass index fill the eight before
    // it.
    bool needSwap = false;

    static const char* GetTypeString() { return "UpdateZoneInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredCompactVector3 center{&updateZoneCenter};
        StoredCompactVector3 size{&updateZoneSize};
        transfer.Transfer(center, "updateZoneCenter");
        transfer.Transfer(size, "updateZoneSize");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(passIndex, "passIndex");
        transfer.Transfer(needSwap, "needSwap");
        // The fields end after 12 + 12 + 4 + 4 + 1 = 33 bytes. Aligning moves on to 36, so the
        // next zone starts on a word boundary.
        transfer.Align();
    }
};

// Consecutive zones drawn by one draw.
struct CustomRenderTextureZoneBatch
{
    int32_t pass;
    // No start index is stored, so batches must be walked in order while adding up the counts.
    // After batches of 16 and 4 zones, the third begins at entry 20.
    int32_t zoneCount;
    bool needSwap;
};

class CustomRenderTexture : public RenderTexture
{
public:
    CustomRenderTexture(MemLabel label, ObjectCreationMode mode);
    ~CustomRenderTexture() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void CheckConsistency() override;

    // Script-facing operations; setters that change something reschedule where it matters.
    void Initialize();
    // Asks for updates rather than drawing at once: the tests call this first and see the new
    // image after the manager's next frame.
    void Update(int32_t count);
    void SetMaterial(PPtr<Material> material);
    void SetShaderPass(uint32_t pass);
    void SetInitializationSource(int32_t source);
    void SetInitializationTexture(PPtr<Texture> texture);
    void SetInitializationMaterial(PPtr<Material> material);
    void SetInitializationColor(const ColorRGBAf& color);
    void SetInitializationMode(int32_t mode);
    void SetUpdateMode(int32_t mode);
    void SetCubemapFaceMask(uint32_t mask);
    void SetUpdateZoneSpace(int32_t space);
    // Changes the flag alone and makes or frees no buffer, so IsDoubleBuffered can be true while
    // GetDoubleBuffer is still null.
    void SetDoubleBuffered(bool doubleBuffered) { m_DoubleBuffered = doubleBuffered; }
    void SetWrapUpdateZones(bool wrap);
    void SetUpdatePeriod(float period);
    void SetUpdateZones(const UpdateZoneInfo* zones, int32_t count);
    void ClearUpdateZones();
    const dynamic_array<UpdateZoneInfo>& GetUpdateZones() const { return m_UpdateZones; }

    PPtr<Material> GetMaterialReference() const { return m_Material; }
    PPtr<Material> GetInitializationMaterialReference() const { return m_InitMaterial; }
    PPtr<Texture> GetInitializationTextureReference() const { return m_InitTexture; }
    // The references resolved; null when they name nothing of their class.
    Material* GetMaterial() const;
    Material* GetInitializationMaterial() const;
    Texture* GetInitializationTexture() const;
    uint32_t GetShaderPass() const { return m_ShaderPass; }
    int32_t GetInitializationSource() const { return m_InitSource; }
    const ColorRGBAf& GetInitializationColor() const { return m_InitColor; }
    int32_t GetInitializationMode() const { return m_InitializationMode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    float GetUpdatePeriod() const { return m_UpdatePeriod; }
    float GetTimeSinceUpdate() const { return m_TimeSinceUpdate; }
    void SetTimeSinceUpdate(float seconds) { m_TimeSinceUpdate = seconds; }
    int32_t GetUpdateZoneSpace() const { return m_UpdateZoneSpace; }
    int32_t GetCurrentUpdateZoneSpace() const { return m_CurrentUpdateZoneSpace; }
    uint32_t GetCubemapFaceMask() const { return m_CubemapFaceMask; }
    bool IsDoubleBuffered() const { return m_DoubleBuffered; }
    bool GetWrapUpdateZones() const { return m_WrapUpdateZones; }
    uint32_t GetMaterialChecksum() const { return m_MaterialChecksum; }
    uint32_t GetInitializationMaterialChecksum() const { return m_InitMaterialChecksum; }

    // Engine-facing operations.
    RenderTexture* GetRenderTarget();
    // Null until a second buffer exists. After a double-buffered update this is the render target
    // with the new image, while the texture itself holds the previous one.
    RenderTexture* GetDoubleBuffer() const { return m_DoubleBuffer; }
    void CopyFromDoubleBuffer();
    void EnsureDoubleBuffer();
    void SyncDoubleBuffer();
    void PrepareFrame(float deltaTime);
    bool HasInitializationMaterial() const;

    // Update zones and their arrays for the update shader.
    void ConvertZonesToSpace();
    void RebuildZoneArrays();
    void AddZoneToArrays(const Vector4f& center, const Vector4f& sizeAndRotation, uint32_t primitiveID, int32_t pass, bool needSwap);
    void AddWrappedZones(const UpdateZoneInfo& zone, uint32_t primitiveID);
    // The offsets shift a zone that crosses an edge. Centred at 0.9 with size 0.4 it spans 0.7 to
    // 1.1; a copy moved by -1 spans -0.3 to 0.1 and fills the strip at the opposite edge.
    void AddWrappedZoneCopy(const UpdateZoneInfo& zone, float offsetX, float offsetY, uint32_t primitiveID);
    bool AreZoneArraysDirty() const { return m_ZoneArraysDirty; }
    const dynamic_array<CustomRenderTextureZoneBatch>& GetZoneBatches() const { return m_ZoneBatches; }
    const dynamic_array<Vector4f>& GetZoneCenters() const { return m_ZoneCenters; }
    const dynamic_array<Vector4f>& GetZoneSizesAndRotations() const { return m_ZoneSizesAndRotations; }
    const dynamic_array<uint32_t>& GetZonePrimitiveIDs() const { return m_ZonePrimitiveIDs; }

    // Dependencies on other custom render textures, as ordered sets of instance ids.
    void RebuildDependencies();
    void CollectMaterialDependencies(Material* material);
    void AddDependency(int32_t instanceID);
    void AddDependent(int32_t instanceID);
    void RemoveDependency(int32_t instanceID);
    void RemoveDependent(int32_t instanceID);
    void ClearDependencies();
    void ClearDependents();
    // Zero is also the starting value, so both checksums go back to the state of a new texture.
    void ResetMaterialChecksums() { m_MaterialChecksum = m_InitMaterialChecksum = 0; }
    // Takes the update material's present checksum as the stored one, dependencies unchanged.
    void RefreshMaterialChecksum();
    const dynamic_array<int32_t>& GetDependencies() const { return m_Dependencies; }
    const dynamic_array<int32_t>& GetDependents() const { return m_Dependents; }
    // Every custom render texture this one reads, directly or through others; ascending.
    void GetDependencyClosure(dynamic_array<int32_t>& out) const;

private:
    void CreateDoubleBuffer();
    void ReleaseDoubleBuffer();
    void Reschedule();

    PPtr<Material> m_Material;
    uint32_t m_ShaderPass = 0;
    uint32_t m_MaterialChecksum = 0;
    int32_t m_InitSource = kCustomRenderTextureInitFromColorAndTexture;
    PPtr<Material> m_InitMaterial;
    uint32_t m_InitMaterialChecksum = 0;
    int32_t m_InitializationMode = kCustomRenderTextureOnRequest;
    ColorRGBAf m_InitColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    PPtr<Texture> m_InitTexture;
    int32_t m_UpdateMode = kCustomRenderTextureAtLoad;
    float m_UpdatePeriod = 0.0f;
    float m_TimeSinceUpdate = 0.0f;
    int32_t m_UpdateZoneSpace = kCustomRenderTextureZoneNormalized;
    int32_t m_CurrentUpdateZoneSpace = kCustomRenderTextureZoneNormalized;
    dynamic_array<CustomRenderTextureZoneBatch> m_ZoneBatches{kMemDynamicArray};
    dynamic_array<UpdateZoneInfo> m_UpdateZones{kMemDynamicArray};
    // Runs parallel to the sizes and primitive ids: one index means the same entry in all three.
    // Wrapped copies add entries, so that index need not match m_UpdateZones.
    dynamic_array<Vector4f> m_ZoneCenters{kMemDynamicArray};
    dynamic_array<Vector4f> m_ZoneSizesAndRotations{kMemDynamicArray};
    dynamic_array<uint32_t> m_ZonePrimitiveIDs{kMemDynamicArray};
    // Starts true because the arrays begin empty and hold nothing fit to draw from.
    bool m_ZoneArraysDirty = true;
    // All bits are set, so the six faces of a cube map are all selected by default.
    uint32_t m_CubemapFaceMask = 0xFFFFFFFFu;
    bool m_DoubleBuffered = false;
    // A plain pointer, unlike the PPtr members: it does not turn null by itself when the buffer is
    // destroyed, so releasing the buffer has to clear it.
    RenderTexture* m_DoubleBuffer = nullptr;
    bool m_WrapUpdateZones = false;
    // Ids of the textures this one reads; m_Dependents holds the reverse. When A reads B, B
    // belongs here in A and A belongs in B's dependents, so a link is complete only with both
    // entries.
    dynamic_array<int32_t> m_Dependencies{kMemDynamicArray};
    dynamic_array<int32_t> m_Dependents{kMemDynamicArray};
};
