// CustomRenderTexture: its settings and their setters, the double buffer, the per-frame
// preparation, the update zones with their shader arrays and batches, the dependency links to
// other custom render textures, and the stored form.
#include "Runtime/Textures/CustomRenderTexture.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Textures/CustomRenderTextureManager.h"
#include "Runtime/Textures/CustomRenderTextureMaterials.h"
#include "Runtime/Textures/TextureCopy.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
    // Lets a texture be redrawn over time by a material, under the control of a manager that may
    // be absent, in which case requests to it are dropped. Setters store a value and reschedule,
    // mark the zone arrays dirty or reset a checksum; PrepareFrame later acts on what they left.
    // It creates the texture, rebuilds dirty arrays, brings the double buffer in line and compares
    // material checksums, and a difference rebuilds the links and asks for one update. Links
    // between textures are kept as instance ids on both sides, so adding or clearing one has to
    // touch both objects.
    Object* ProduceCustomRenderTexture(MemLabel label, ObjectCreationMode mode)
    {
        return KAVRI_NEW(CustomRenderTexture, label)(label, mode);
    }

    // The constant exists for its initialiser: it runs during static initialisation and enters the
    // factory and object size in the class record.
    const bool s_CustomRenderTextureFunctions =
        SetEngineClassFunctions(kTypeRecordCustomRenderTexture, ProduceCustomRenderTexture, sizeof(CustomRenderTexture));

    // Materials are seen only as objects of their class here.
    Object* ResolveMaterialObject(const PPtr<Material>& reference)
    {
        Object* object = FindOrLoadPPtrTarget(reference.GetInstanceID());
        return object != nullptr && object->IsDerivedFrom(&kTypeRecordMaterial) ? object : nullptr;
    }

    Material* ResolveMaterial(const PPtr<Material>& reference)
    {
        // A reinterpret_cast does not adjust the address, so this relies on the Object part
        // standing at the very start of a Material. The class was checked just before by
        // ResolveMaterialObject.
        return reinterpret_cast<Material*>(ResolveMaterialObject(reference));
    }

    // A reference that leads nowhere and one that leads to an object of another class both give
    // null, so callers need a single check.
    Texture* ResolveTexture(const PPtr<Texture>& reference)
    {
        Object* object = FindOrLoadPPtrTarget(reference.GetInstanceID());
        return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    }

    // A material reference stored under its class's name, which this layer cannot ask the
    // material class for.
    struct StoredMaterialReference
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return GetPPtrTypeName("Material"); }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID);
        }
    };

    // The initialisation colour's components are stored hidden from editing, unlike other colours;
    // the compact-value flag is the colour node's alone.
    struct StoredInitColor
    {
        // Points at the owner's colour, so reading writes straight into it and needs no copying
        // back.
        ColorRGBAf* color;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(color->r, "r", kHideInEditorMask);
            transfer.Transfer(color->g, "g", kHideInEditorMask);
            transfer.Transfer(color->b, "b", kHideInEditorMask);
            transfer.Transfer(color->a, "a", kHideInEditorMask);
            transfer.AddMetaFlag(kCompactValueFlag);
        }
    };

    // Passes the id through a temporary and stores it back afterwards. One body thus serves all
    // directions: when writing, the same id returns unchanged; when reading or remapping, the new
    // one is taken over.
    template<class TransferFunction>
    void TransferMaterialReference(TransferFunction& transfer, PPtr<Material>& reference, const char* name)
    {
        StoredMaterialReference stored;
        stored.instanceID = reference.GetInstanceID();
        transfer.Transfer(stored, name);
        reference.SetInstanceID(stored.instanceID);
    }

    // Links are made only to objects of exactly this class.
    CustomRenderTexture* ResolveCustomRenderTexture(int32_t instanceID)
    {
        Object* object = FindOrLoadPPtrTarget(instanceID);
        return object != nullptr && object->GetType() == &kTypeRecordCustomRenderTexture ? static_cast<CustomRenderTexture*>(object) : nullptr;
    }

    // Keeps the set in rising order without duplicates, which lower_bound and binary_search depend
    // on. The new id is appended and then rotated into place: adding 5 to {3, 9} gives {3, 9, 5}
    // and then {3, 5, 9}.
    void InsertSorted(dynamic_array<int32_t>& set, int32_t id)
    {
        int32_t* at = std::lower_bound(set.begin(), set.end(), id);
        if (at != set.end() && *at == id)
            return;
        // Kept as an index because push_back may move the storage, after which the pointer would
        // no longer be valid.
        const size_t index = size_t(at - set.begin());
        set.push_back(id);
        std::rotate(set.begin() + index, set.end() - 1, set.end());
    }

    void EraseSorted(dynamic_array<int32_t>& set, int32_t id)
    {
        int32_t* at = std::lower_bound(set.begin(), set.end(), id);
        if (at != set.end() && *at == id)
            set.erase(at);
    }

    // A binary search, so it gives right answers only for arrays filled through InsertSorted.
    bool Contains(const dynamic_array<int32_t>& set, int32_t id)
    {
        return std::binary_search(set.begin(), set.end(), id);
    }

    // Components compare unequal also when one of them is not a number.
    bool SameColor(const ColorRGBAf& a, const ColorRGBAf& b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }

    void RescheduleWithManager(CustomRenderTexture& texture)
    {
        if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
            manager->Reschedule(texture);
    }

    uint32_t ChecksumOf(Material* material)
    {
        return CustomRenderTextureMaterials::ComputeStateChecksum(material);
    }
}

const TypeRecord* CustomRenderTexture::GetTypeRecord()
{
    return &kTypeRecordCustomRenderTexture;
}

CustomRenderTexture::CustomRenderTexture(MemLabel label, ObjectCreationMode mode) : RenderTexture(label, mode) {}

CustomRenderTexture::~CustomRenderTexture() = default;

// The manager lets go first, while the object is still whole. The double buffer belongs to this
// texture alone and has to be deleted here, or it would outlive it.
void CustomRenderTexture::CleanupBeforeDestroy()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->Unregister(*this);
    RenderTexture::CleanupBeforeDestroy();
    ReleaseDoubleBuffer();
}

void CustomRenderTexture::OnLoaded()
{
    // The depth format is forced to 0 before the base class loads, whatever the stored data held.
    SetDepthFormat(0);
    RenderTexture::OnLoaded();
    // Material dependencies are found by texture id through FindTextureByID, so the id must lead
    // to this object even if the base class has not registered it.
    if (Texture::FindTextureByID(GetTextureID()) == nullptr)
        Texture::RegisterTextureID(GetTextureID(), this);
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->Register(*this);
}

// Brings values that were set without the setters back into line: a negative period becomes 0, the
// arrays are marked for rebuilding, and zones still expressed in the old space are converted.
void CustomRenderTexture::CheckConsistency()
{
    RescheduleWithManager(*this);
    m_ZoneArraysDirty = true;
    m_UpdatePeriod = std::max(m_UpdatePeriod, 0.0f);
    // m_CurrentUpdateZoneSpace tells which space the zone numbers are in, m_UpdateZoneSpace which
    // one is wanted. Setting them equal after converting keeps a second call from scaling the
    // zones again.
    if (m_CurrentUpdateZoneSpace != m_UpdateZoneSpace)
    {
        ConvertZonesToSpace();
        m_CurrentUpdateZoneSpace = m_UpdateZoneSpace;
    }
}

void CustomRenderTexture::Reschedule()
{
    RescheduleWithManager(*this);
}

void CustomRenderTexture::Initialize()
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->RequestInitialize(*this);
}

void CustomRenderTexture::Update(int32_t count)
{
    if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
        manager->RequestUpdate(*this, count);
}

// The stored checksum is left alone: PrepareFrame compares it with the new material's, and a
// difference rebuilds the links.
void CustomRenderTexture::SetMaterial(PPtr<Material> material)
{
    if (material == m_Material)
        return;
    m_Material = material;
    Reschedule();
}

// Without a material that resolves there is no pass count to check against, so any pass is taken
// as it is. With one, a pass outside its range logs a warning and becomes 0.
void CustomRenderTexture::SetShaderPass(uint32_t pass)
{
    if (pass == m_ShaderPass)
        return;
    Object* materialObject = ResolveMaterialObject(m_Material);
    // Both sides are widened to 64 bits. A pass of 4294967295, which is what -1 becomes as a
    // uint32_t, stays a huge number and is refused, where a cast to int32_t would turn it back
    // into -1 and let it through.
    if (materialObject == nullptr || int64_t(pass) < int64_t(CustomRenderTextureMaterials::GetPassCount(GetMaterial())))
    {
        m_ShaderPass = pass;
        return;
    }
    WarningString(Format("Trying to set a non existing pass %d on material %s for Custom Render Texture %s. Setting pass to 0 instead.",
        int32_t(pass), materialObject->GetName(), GetName())
                      .c_str());
    m_ShaderPass = 0;
}

void CustomRenderTexture::SetInitializationSource(int32_t source)
{
    if (source == m_InitSource)
        return;
    m_InitSource = source;
    // Forgetting the checksum makes PrepareFrame see a main material with a non-zero checksum as
    // changed, so it rebuilds the links and requests an update.
    m_MaterialChecksum = 0;
}

void CustomRenderTexture::SetInitializationTexture(PPtr<Texture> texture)
{
    if (texture == m_InitTexture)
        return;
    m_InitTexture = texture;
    // The initialisation texture may itself be a custom render texture, so the links have to be
    // rebuilt; resetting the checksum brings that about in PrepareFrame.
    m_MaterialChecksum = 0;
}

void CustomRenderTexture::SetInitializationMaterial(PPtr<Material> material)
{
    if (material == m_InitMaterial)
        return;
    m_InitMaterial = material;
    // A material that resolves takes the place of texture and colour: the texture reference is
    // emptied and the colour goes back to white. Clearing the material, or naming one that cannot
    // be found, leaves both as they are.
    if (ResolveMaterialObject(material) != nullptr)
    {
        if (!m_InitTexture.IsNull())
        {
            m_InitTexture = PPtr<Texture>();
            m_MaterialChecksum = 0;
        }
        if (!SameColor(m_InitColor, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)))
            m_InitColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    Reschedule();
}

void CustomRenderTexture::SetInitializationColor(const ColorRGBAf& color)
{
    if (SameColor(color, m_InitColor))
        return;
    m_InitColor = color;
    Reschedule();
}

void CustomRenderTexture::SetInitializationMode(int32_t mode)
{
    if (mode == m_InitializationMode)
        return;
    m_InitializationMode = mode;
    Reschedule();
}

void CustomRenderTexture::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    Reschedule();
}

void CustomRenderTexture::SetCubemapFaceMask(uint32_t mask)
{
    if (mask == m_CubemapFaceMask)
        return;
    m_CubemapFaceMask = mask;
    Reschedule();
}

void CustomRenderTexture::SetUpdateZoneSpace(int32_t space)
{
    if (space == m_UpdateZoneSpace)
        return;
    m_UpdateZoneSpace = space;
    // Both fields change together, since the zones are converted right here; otherwise
    // CheckConsistency would find them different and convert a second time.
    m_CurrentUpdateZoneSpace = space;
    ConvertZonesToSpace();
}

void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    if (wrap == m_WrapUpdateZones)
        return;
    m_WrapUpdateZones = wrap;
    // Wrapped copies are part of the built arrays, so switching them on or off means building
    // again.
    m_ZoneArraysDirty = true;
}

void CustomRenderTexture::SetUpdatePeriod(float period)
{
    m_UpdatePeriod = std::max(period, 0.0f);
}

// Copies the zones. A null pointer or a negative count gives an empty list, which
// RebuildZoneArrays treats as one zone over the whole texture.
void CustomRenderTexture::SetUpdateZones(const UpdateZoneInfo* zones, int32_t count)
{
    m_ZoneArraysDirty = true;
    count = zones != nullptr ? std::max(count, 0) : 0;
    m_UpdateZones.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        m_UpdateZones[i] = zones[i];
}

void CustomRenderTexture::ClearUpdateZones()
{
    m_UpdateZones.clear_dealloc();
    m_ZoneArraysDirty = true;
}

Material* CustomRenderTexture::GetMaterial() const
{
    return ResolveMaterial(m_Material);
}

Material* CustomRenderTexture::GetInitializationMaterial() const
{
    return ResolveMaterial(m_InitMaterial);
}

Texture* CustomRenderTexture::GetInitializationTexture() const
{
    return ResolveTexture(m_InitTexture);
}

// A material that is set but not chosen as the source does not count, nor does one that fails to
// resolve.
bool CustomRenderTexture::HasInitializationMaterial() const
{
    return m_InitSource == kCustomRenderTextureInitFromMaterial && GetInitializationMaterial() != nullptr;
}

// With double buffering on this can be null, namely before the buffer has been made or when making
// it failed.
RenderTexture* CustomRenderTexture::GetRenderTarget()
{
    if (m_DoubleBuffered)
        return m_DoubleBuffer;
    return this;
}

// With double buffering GetRenderTarget hands out the second texture, so what is drawn there needs
// this copy to show up in the texture that others hold.
void CustomRenderTexture::CopyFromDoubleBuffer()
{
    if (m_DoubleBuffered && m_DoubleBuffer != nullptr)
        CopyTexture(m_DoubleBuffer, this);
}

// Only fills a gap: an existing buffer is kept even if its settings have fallen behind. Comparing
// them is SyncDoubleBuffer's part.
void CustomRenderTexture::EnsureDoubleBuffer()
{
    if (m_DoubleBuffered && m_DoubleBuffer == nullptr)
        CreateDoubleBuffer();
}

void CustomRenderTexture::ReleaseDoubleBuffer()
{
    if (m_DoubleBuffer == nullptr)
        return;
    if (m_DoubleBuffer->IsCreated())
        m_DoubleBuffer->Release();
    // Nothing else holds the buffer: it goes with being forgotten.
    DeleteObject(m_DoubleBuffer);
    m_DoubleBuffer = nullptr;
}

// Leaves a matching buffer untouched and replaces one that differs, whose content is then lost.
// With double buffering off, a leftover buffer is released.
void CustomRenderTexture::SyncDoubleBuffer()
{
    if (!m_DoubleBuffered)
    {
        ReleaseDoubleBuffer();
        return;
    }
    if (m_DoubleBuffer != nullptr)
    {
        const RenderTexture& b = *m_DoubleBuffer;
        // What is compared here is what CreateDoubleBuffer copies, and the two must stay in step.
        // A property compared but not copied could make the buffer be rebuilt on every frame; one
        // copied but not compared would go stale unnoticed. Other flags are masked out for the
        // same reason.
        const uint32_t compared = kRTFlagSRGB | kRTFlagMipMap | kRTFlagAutoGenerateMips;
        if (b.GetWidth() == GetWidth() && b.GetHeight() == GetHeight() && b.GetDesc().volumeDepth == GetDesc().volumeDepth &&
            b.GetColorFormat() == GetColorFormat() && b.GetDimension() == GetDimension() &&
            (b.GetFlags() & compared) == (GetFlags() & compared) && b.GetDepthFormat() == GetDepthFormat())
            return;
        ReleaseDoubleBuffer();
    }
    CreateDoubleBuffer();
}

void CustomRenderTexture::CreateDoubleBuffer()
{
    RenderTexture* buffer = static_cast<RenderTexture*>(
        ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    if (buffer == nullptr)
        return;
    // The object is produced by hand and not loaded from stored data, so the steps that loading
    // would take are called here.
    buffer->Reset();
    buffer->OnLoaded();
    m_DoubleBuffer = buffer;
    buffer->SetHideFlags(61);
    // A texture named Sky gets a buffer named Sky_2.
    buffer->SetName(Format("%s_2", GetName()).c_str());
    buffer->SetColorFormat(GetColorFormat());
    buffer->SetWidth(GetWidth());
    buffer->SetHeight(GetHeight());
    buffer->SetVolumeDepth(GetDesc().volumeDepth);
    buffer->SetSRGBReadWrite((GetFlags() & kRTFlagSRGB) != 0);
    buffer->SetUseMipMap((GetFlags() & kRTFlagMipMap) != 0);
    buffer->SetAutoGenerateMips((GetFlags() & kRTFlagAutoGenerateMips) != 0);
    buffer->SetDepthFormat(GetDepthFormat());
    buffer->SetDimension(GetDimension());
    // Comes last, so that the buffer is created with all the settings above.
    buffer->Create();
}

// The texture is created before its double buffer is compared with it. The checksums come last,
// and RebuildDependencies stores the new values, so one change to a material leads to one request
// and not to one on each frame.
void CustomRenderTexture::PrepareFrame(float deltaTime)
{
    m_TimeSinceUpdate += deltaTime;
    Create();
    if (m_ZoneArraysDirty)
        RebuildZoneArrays();
    SyncDoubleBuffer();

    bool changed = false;
    if (Material* material = GetMaterial())
        changed = ChecksumOf(material) != m_MaterialChecksum;
    // The initialisation material counts only while it is the chosen source. RebuildDependencies
    // goes by the same condition and stores 0 for it otherwise.
    if (m_InitSource == kCustomRenderTextureInitFromMaterial)
    {
        if (Material* material = GetInitializationMaterial())
            changed = changed || ChecksumOf(material) != m_InitMaterialChecksum;
    }
    if (changed)
    {
        RebuildDependencies();
        if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
            manager->RequestUpdate(*this, 1);
    }
}

// Zones.

void CustomRenderTexture::ConvertZonesToSpace()
{
    const float width = float(GetWidth());
    const float height = float(GetHeight());
    const float depth = float(GetDesc().volumeDepth);
    const bool toPixels = m_UpdateZoneSpace == kCustomRenderTextureZonePixels;
    for (UpdateZoneInfo& zone : m_UpdateZones)
    {
        if (toPixels)
        {
            zone.updateZoneCenter = Vector3f(zone.updateZoneCenter.x * width, zone.updateZoneCenter.y * height, zone.updateZoneCenter.z * depth);
            zone.updateZoneSize = Vector3f(zone.updateZoneSize.x * width, zone.updateZoneSize.y * height, zone.updateZoneSize.z * depth);
        }
        else
        {
            zone.updateZoneCenter = Vector3f(zone.updateZoneCenter.x / width, zone.updateZoneCenter.y / height, zone.updateZoneCenter.z / depth);
            zone.updateZoneSize = Vector3f(zone.updateZoneSize.x / width, zone.updateZoneSize.y / height, zone.updateZoneSize.z / depth);
        }
    }
}

void CustomRenderTexture::RebuildZoneArrays()
{
    if (!m_ZoneArraysDirty)
        return;
    m_ZoneCenters.clear();
    m_ZoneSizesAndRotations.clear();
    // The three arrays run in parallel, one entry per zone or copy, and the batches count entries
    // in that same order, so all four must be emptied and filled together.
    m_ZonePrimitiveIDs.clear();
    m_ZoneBatches.clear();
    if (!m_UpdateZones.empty())
    {
        for (size_t i = 0; i < m_UpdateZones.size(); ++i)
        {
            const UpdateZoneInfo& zone = m_UpdateZones[i];
            // The rotation travels as the fourth component of the size; the fourth component of
            // the centre is filled with 0.
            AddZoneToArrays(Vector4f(zone.updateZoneCenter.x, zone.updateZoneCenter.y, zone.updateZoneCenter.z, 0.0f),
                Vector4f(zone.updateZoneSize.x, zone.updateZoneSize.y, zone.updateZoneSize.z, zone.rotation), uint32_t(i), zone.passIndex,
                zone.needSwap);
            // Copies follow directly after their zone, which keeps the order of the zones intact.
            // They share its index as primitive id, so they can be traced back to it.
            if (m_WrapUpdateZones)
                AddWrappedZones(zone, uint32_t(i));
        }
    }
    else if (m_UpdateZoneSpace == kCustomRenderTextureZonePixels)
    {
        // No zones means one over everything. In pixels on a 256 x 128 texture of depth 1 that is
        // centre (128, 64, 0.5) and size (256, 128, 1), the counterpart of the normalised 0.5 and
        // 1 below.
        const float width = float(GetWidth());
        const float height = float(GetHeight());
        const float depth = float(GetDesc().volumeDepth);
        AddZoneToArrays(Vector4f(0.5f * width, 0.5f * height, 0.5f * depth, 0.0f), Vector4f(width, height, depth, 0.0f), 0, -1, false);
    }
    else
        AddZoneToArrays(Vector4f(0.5f, 0.5f, 0.5f, 0.0f), Vector4f(1.0f, 1.0f, 1.0f, 0.0f), 0, -1, false);
    m_ZoneArraysDirty = false;
}

// Adds one entry and puts it in the last batch if it can, otherwise in a new one. Batches hold
// neighbouring entries only, so zones are never reordered.
void CustomRenderTexture::AddZoneToArrays(const Vector4f& center, const Vector4f& sizeAndRotation, uint32_t primitiveID, int32_t pass, bool needSwap)
{
    m_ZoneCenters.push_back(center);
    m_ZoneSizesAndRotations.push_back(sizeAndRotation);
    m_ZonePrimitiveIDs.push_back(primitiveID);

    // Pass -1 stands for the texture's own pass. With m_ShaderPass at 2, neighbouring zones with
    // passes -1, 2 and -1 share a batch, while a zone with pass 1 starts another.
    const auto isMainPass = [this](int32_t p) { return p == -1 || int64_t(p) == int64_t(m_ShaderPass); };
    // A zone that needs a swap always opens a batch, because the swap has to come before it. Later
    // zones that need none may still join that batch.
    if (!m_ZoneBatches.empty() && !needSwap)
    {
        CustomRenderTextureZoneBatch& last = m_ZoneBatches.back();
        if (last.zoneCount < kCustomRenderTextureZonesPerBatch && (last.pass == pass || (isMainPass(last.pass) && isMainPass(pass))))
        {
            ++last.zoneCount;
            return;
        }
    }
    m_ZoneBatches.push_back(CustomRenderTextureZoneBatch{pass, 1, needSwap});
}

// Repeats a zone that reaches over an edge on the opposite side. On a 100 x 100 texture in pixels,
// centre (95, 50) and size (20, 10) give cx = 0.95 and r of about 0.11; 1.06 is over 1, so a copy
// is placed at x = 95 - 100 = -5. Only x and y wrap; depth does not.
void CustomRenderTexture::AddWrappedZones(const UpdateZoneInfo& zone, uint32_t primitiveID)
{
    const bool pixels = m_UpdateZoneSpace == kCustomRenderTextureZonePixels;
    // Also the distance a copy is moved: one whole texture in the units the zones are stored in.
    // Dividing by it brings centre and half size to the range 0 to 1 for the tests below.
    const float sx = pixels ? float(GetWidth()) : 1.0f;
    const float sy = pixels ? float(GetHeight()) : 1.0f;
    const float cx = zone.updateZoneCenter.x / sx;
    const float cy = zone.updateZoneCenter.y / sy;
    const float hx = zone.updateZoneSize.x / 2.0f / sx;
    const float hy = zone.updateZoneSize.y / 2.0f / sy;
    // Bounds the zone at any rotation.
    const float r = std::sqrt(hx * hx + hy * hy);
    // As r covers every rotation, a zone may get copies its actual angle does not need. One over
    // the whole texture has r of about 0.71 around 0.5, which passes all four edges and gives
    // eight copies.
    const bool right = cx + r > 1.0f;
    const bool left = cx - r < 0.0f;
    const bool high = cy + r > 1.0f;
    const bool low = cy - r < 0.0f;
    if (right)
        AddWrappedZoneCopy(zone, -sx, 0.0f, primitiveID);
    if (left)
        AddWrappedZoneCopy(zone, sx, 0.0f, primitiveID);
    if (high)
        AddWrappedZoneCopy(zone, 0.0f, -sy, primitiveID);
    if (low)
        AddWrappedZoneCopy(zone, 0.0f, sy, primitiveID);
    // A zone over a corner also shows in the corner diagonally opposite, which neither of the two
    // straight copies reaches. With its centre at (95, 95) on 100 x 100, this one lies at (-5,
    // -5).
    if (right && high)
        AddWrappedZoneCopy(zone, -sx, -sy, primitiveID);
    if (right && low)
        AddWrappedZoneCopy(zone, -sx, sy, primitiveID);
    if (left && high)
        AddWrappedZoneCopy(zone, sx, -sy, primitiveID);
    if (left && low)
        AddWrappedZoneCopy(zone, sx, sy, primitiveID);
}

void CustomRenderTexture::AddWrappedZoneCopy(const UpdateZoneInfo& zone, float offsetX, float offsetY, uint32_t primitiveID)
{
    AddZoneToArrays(Vector4f(zone.updateZoneCenter.x + offsetX, zone.updateZoneCenter.y + offsetY, zone.updateZoneCenter.z, 0.0f),
        Vector4f(zone.updateZoneSize.x, zone.updateZoneSize.y, zone.updateZoneSize.z, zone.rotation), primitiveID, zone.passIndex,
        zone.needSwap);
}

// Dependencies.

void CustomRenderTexture::RefreshMaterialChecksum()
{
    if (Material* material = GetMaterial())
        m_MaterialChecksum = ChecksumOf(material);
}

// Builds the links from nothing: the old ones are removed on both sides, then the initialisation
// texture and the textures of both materials are linked again. Dropping the old ones first gets
// rid of sources that are no longer read.
void CustomRenderTexture::RebuildDependencies()
{
    Material* material = GetMaterial();
    Material* initMaterial = GetInitializationMaterial();
    m_MaterialChecksum = ChecksumOf(material);
    m_InitMaterialChecksum = m_InitSource == kCustomRenderTextureInitFromMaterial ? ChecksumOf(initMaterial) : 0;
    ClearDependencies();
    if (CustomRenderTexture* source = ResolveCustomRenderTexture(m_InitTexture.GetInstanceID()))
    {
        // Each link has two ends, this texture's list of sources and the source's list of readers.
        // If the initialisation texture is this texture itself, both calls ignore it.
        AddDependency(source->GetInstanceID());
        source->AddDependent(GetInstanceID());
    }
    CollectMaterialDependencies(material);
    CollectMaterialDependencies(initMaterial);
}

// Links the custom render textures among a material's textures. Other kinds of texture are passed
// over, as are ids with no texture behind them and this texture itself. A source used twice, or by
// both materials, still gives one link, as the lists hold no duplicates.
void CustomRenderTexture::CollectMaterialDependencies(Material* material)
{
    if (material == nullptr)
        return;
    dynamic_array<uint32_t> textureIDs(kMemTempAlloc);
    CustomRenderTextureMaterials::CollectTextureIDs(*material, textureIDs);
    for (uint32_t textureID : textureIDs)
    {
        Texture* texture = Texture::FindTextureByID(textureID);
        if (texture == nullptr || texture->GetType() != &kTypeRecordCustomRenderTexture || texture == this)
            continue;
        CustomRenderTexture* source = static_cast<CustomRenderTexture*>(texture);
        InsertSorted(m_Dependencies, source->GetInstanceID());
        InsertSorted(source->m_Dependents, GetInstanceID());
    }
}

void CustomRenderTexture::AddDependency(int32_t instanceID)
{
    if (instanceID != GetInstanceID())
        InsertSorted(m_Dependencies, instanceID);
}

void CustomRenderTexture::AddDependent(int32_t instanceID)
{
    if (instanceID != GetInstanceID())
        InsertSorted(m_Dependents, instanceID);
}

void CustomRenderTexture::RemoveDependency(int32_t instanceID)
{
    EraseSorted(m_Dependencies, instanceID);
}

void CustomRenderTexture::RemoveDependent(int32_t instanceID)
{
    EraseSorted(m_Dependents, instanceID);
}

// Takes this texture out of every source's list of readers before forgetting the sources. Ids that
// no longer resolve are skipped. The loop may walk m_Dependencies directly because RemoveDependent
// changes only the source's other list.
void CustomRenderTexture::ClearDependencies()
{
    for (int32_t id : m_Dependencies)
    {
        if (CustomRenderTexture* source = ResolveCustomRenderTexture(id))
            source->RemoveDependent(GetInstanceID());
    }
    m_Dependencies.clear();
}

// The counterpart for the readers of this texture: each one also has its material checksums reset,
// besides losing its link to this one.
void CustomRenderTexture::ClearDependents()
{
    for (int32_t id : m_Dependents)
    {
        if (CustomRenderTexture* reader = ResolveCustomRenderTexture(id))
        {
            // With the reader's checksums reset, its next PrepareFrame can notice a change and
            // work out its links afresh.
            reader->ResetMaterialChecksums();
            reader->RemoveDependency(GetInstanceID());
        }
    }
    m_Dependents.clear();
}

// Collects the ids of everything this texture depends on, directly or through others, in rising
// order and without its own id. If A reads B, and B reads both C and A, the result for A is B and
// C. An id that no longer resolves is still listed but leads no further.
void CustomRenderTexture::GetDependencyClosure(dynamic_array<int32_t>& out) const
{
    out.clear();
    // Depth first over an explicit stack; ids already collected end cycles.
    dynamic_array<const CustomRenderTexture*> stack(kMemTempAlloc);
    stack.push_back(this);
    while (!stack.empty())
    {
        const CustomRenderTexture* texture = stack.back();
        stack.pop_back();
        // Compares before it decrements, so an empty list ends at once and the unsigned index does
        // not wrap inside the loop. Going backwards puts the lowest id on top of the stack, to be
        // visited first.
        for (size_t i = texture->m_Dependencies.size(); i-- > 0;)
        {
            const int32_t id = texture->m_Dependencies[i];
            if (id == GetInstanceID() || Contains(out, id))
                continue;
            // Entered before its own sources are looked at, so no texture is put on the stack
            // twice, even when several others read it.
            InsertSorted(out, id);
            if (const CustomRenderTexture* next = ResolveCustomRenderTexture(id))
                stack.push_back(next);
        }
    }
}

// The stored form.

template<class TransferFunction>
void CustomRenderTexture::Transfer(TransferFunction& transfer)
{
    RenderTexture::Transfer(transfer);
    // Remapping is concerned with object ids alone, so only the three references are passed on and
    // the plain settings are left out.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        TransferMaterialReference(transfer, m_Material, "m_Material");
        TransferMaterialReference(transfer, m_InitMaterial, "m_InitMaterial");
        transfer.Transfer(m_InitTexture, "m_InitTexture");
    }
    else
    {
        // The order and the names below are the stored form. A stream carries no names, so moving,
        // adding or dropping an entry would shift all that follows in existing data.
        TransferMaterialReference(transfer, m_Material, "m_Material");
        transfer.Transfer(m_InitSource, "m_InitSource");
        TransferMaterialReference(transfer, m_InitMaterial, "m_InitMaterial");
        StoredInitColor initColor{&m_InitColor};
        transfer.Transfer(initColor, "m_InitColor");
        transfer.Transfer(m_InitTexture, "m_InitTexture");
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
        transfer.Transfer(m_InitializationMode, "m_InitializationMode");
        transfer.Transfer(m_UpdateZoneSpace, "m_UpdateZoneSpace");
        transfer.Transfer(m_CurrentUpdateZoneSpace, "m_CurrentUpdateZoneSpace");
        transfer.Transfer(m_UpdateZones, "m_UpdateZones");
        transfer.Transfer(m_UpdatePeriod, "m_UpdatePeriod");
        // Aligning keeps the next value at the same place for reader and writer. It matters most
        // after the flags further down, which do not fill a whole word.
        transfer.Align();
        transfer.Transfer(m_ShaderPass, "m_ShaderPass");
        transfer.Transfer(m_CubemapFaceMask, "m_CubemapFaceMask");
        transfer.Transfer(m_DoubleBuffered, "m_DoubleBuffered");
        transfer.Align();
        transfer.Transfer(m_WrapUpdateZones, "m_WrapUpdateZones");
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
        {
            // Data that ends early leaves zeros where values were missing: the settings are not
            // taken from it.
            if (transfer.GetCachedReader().HasReadOutOfBounds())
            {
                ErrorStringObject(Format("The stored data of Custom Render Texture '%s' ends before its settings; they are left at their defaults.",
                                      GetName())
                                      .c_str(),
                    GetInstanceID());
                m_Material = PPtr<Material>();
                m_InitSource = kCustomRenderTextureInitFromColorAndTexture;
                m_InitMaterial = PPtr<Material>();
                m_InitColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
                m_InitTexture = PPtr<Texture>();
                m_UpdateMode = kCustomRenderTextureAtLoad;
                m_InitializationMode = kCustomRenderTextureOnRequest;
                m_UpdateZoneSpace = m_CurrentUpdateZoneSpace = kCustomRenderTextureZoneNormalized;
                m_UpdateZones.clear_dealloc();
                m_UpdatePeriod = 0.0f;
                m_ShaderPass = 0;
                m_CubemapFaceMask = 0xFFFFFFFFu;
                m_DoubleBuffered = false;
                m_WrapUpdateZones = false;
            }
        }
        // The arrays built from the zones are not stored, so whatever they held before the read no
        // longer matches and must be rebuilt.
        if constexpr (TransferFunction::IsReading())
            m_ZoneArraysDirty = true;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(CustomRenderTexture)
