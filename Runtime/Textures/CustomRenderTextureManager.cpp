// The custom render texture manager: registration and the lists each texture's modes put it in,
// the per-frame pass with its update order over the dependency closures, the device resources,
// and the initialisation and update draws of one target.
#include "Runtime/Textures/CustomRenderTextureManager.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/CustomRenderTexture.h"
#include "Runtime/Textures/CustomRenderTextureMaterials.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Null before creation and again after destruction. GetCustomRenderTextureManager returns it
    // unchecked, so RecreateDeviceState tests for null before it touches the lists.
    CustomRenderTextureManager* s_Manager = nullptr;

    // Compares addresses, so a texture matches only itself, whatever its name or settings. The
    // search is linear, as the lists are plain arrays in insertion order.
    bool ListContains(const dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
    {
        return std::find(list.begin(), list.end(), texture) != list.end();
    }

    // Removes one entry at most and leaves the list alone when there is none. m_PendingUpdates can
    // hold the same texture several times, which is why Unregister repeats the call there.
    void RemoveFirst(dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
    {
        CustomRenderTexture** at = std::find(list.begin(), list.end(), texture);
        if (at != list.end())
            list.erase(at);
    }

    // Keeps a list free of duplicates. RequestUpdate does without it on purpose, because there
    // each entry stands for one more update.
    void AddUnlessPresent(dynamic_array<CustomRenderTexture*>& list, CustomRenderTexture* texture)
    {
        if (!ListContains(list, texture))
            list.push_back(texture);
    }

    // Turns a property name into the integer index the material services take, so the string
    // lookup is done once in the constructor and not at each draw.
    int32_t NameOf(const char* name)
    {
        return FastPropertyName(name).index;
    }

    // a goes before b.
    bool UpdatesBefore(const CustomRenderTexture& a, const CustomRenderTexture& b)
    {
        // Both closures are built again for each comparison, so the cost grows with the size of
        // the dependency graph as well as with the number of textures sorted.
        dynamic_array<int32_t> closureA(kMemTempAlloc);
        dynamic_array<int32_t> closureB(kMemTempAlloc);
        a.GetDependencyClosure(closureA);
        b.GetDependencyClosure(closureB);
        // A texture that reads no other custom render texture goes ahead of one that does, even
        // when the two are unrelated.
        if (closureA.empty() != closureB.empty())
            return closureA.empty();
        // The binary searches need each closure sorted by instance ID. An unsorted closure would
        // give wrong answers without any error.
        const bool aInB = std::binary_search(closureB.begin(), closureB.end(), a.GetInstanceID());
        const bool bInA = std::binary_search(closureA.begin(), closureA.end(), b.GetInstanceID());
        // In a cycle each texture is in the other's closure, so this is false both ways round and
        // neither blocks the other. The same holds when a texture is compared with itself.
        return aInB && !bInA;
    }

    // Loads one batch of zones, entries first to first + count - 1, into the three shader arrays.
    // The caller keeps first + count within the zone arrays, and count must not exceed
    // kCustomRenderTextureZonesPerBatch, the size of the local buffer.
    void SetBatchArrays(Material& material, int32_t centers, int32_t sizes, int32_t ids, const CustomRenderTexture& texture,
        int32_t first, int32_t count)
    {
        CustomRenderTextureMaterials::SetVectorArray(material, centers, &texture.GetZoneCenters()[first].x, count);
        CustomRenderTextureMaterials::SetVectorArray(material, sizes, &texture.GetZoneSizesAndRotations()[first].x, count);
        // The shader reads the unsigned ids back from the bits of each float.
        float bits[kCustomRenderTextureZonesPerBatch];
        // Copies the raw bits. A numeric conversion to float would store 1.0f for id 1, whose bits
        // are not those of the integer 1.
        std::memcpy(bits, &texture.GetZonePrimitiveIDs()[first], sizeof(float) * size_t(count));
        CustomRenderTextureMaterials::SetFloatArray(material, ids, bits, count);
    }
}

// Looks up the shader property names once. They are the contract with the update and
// initialisation shaders: a shader that declares another spelling does not receive the value.
CustomRenderTextureManager::CustomRenderTextureManager()
    : m_CentersName(NameOf("CustomRenderTextureCenters"))
    , m_SizesAndRotationsName(NameOf("CustomRenderTextureSizesAndRotations"))
    , m_PrimitiveIDsName(NameOf("CustomRenderTexturePrimitiveIDs"))
    , m_ParametersName(NameOf("CustomRenderTextureParameters"))
    , m_InfoName(NameOf("_CustomRenderTextureInfo"))
    , m_SelfTexture2DName(NameOf("_SelfTexture2D"))
    , m_SelfTexture3DName(NameOf("_SelfTexture3D"))
    , m_SelfTextureCubeName(NameOf("_SelfTextureCube"))
    , m_ColorName(NameOf("_Color"))
    , m_MainTexName(NameOf("_MainTex"))
{
}

CustomRenderTextureManager::~CustomRenderTextureManager() = default;

void CreateCustomRenderTextureManager()
{
    // A second call changes nothing, so the device callback is registered once per manager.
    if (s_Manager != nullptr)
        return;
    s_Manager = KAVRI_NEW(CustomRenderTextureManager, kMemRenderer)();
    GetGfxDeviceResourceCallbacks().Register(CustomRenderTextureManager::RecreateDeviceState);
}

void DestroyCustomRenderTextureManager()
{
    if (s_Manager == nullptr)
        return;
    KAVRI_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
    // Takes back the registration made at creation, so that a later creation does not leave the
    // callback registered twice.
    GetGfxDeviceResourceCallbacks().Unregister(CustomRenderTextureManager::RecreateDeviceState);
}

CustomRenderTextureManager* GetCustomRenderTextureManager()
{
    return s_Manager;
}

// Adds a texture to the manager. The arrays are primed even for a texture whose shader turns out
// to be unsupported, but such a texture reaches none of the lists and is therefore neither
// prepared nor drawn by Update.
void CustomRenderTextureManager::Register(CustomRenderTexture& texture)
{
    if (ListContains(m_Textures, &texture))
        return;
    PrimeMaterialArrays(texture);
    if (Material* material = texture.GetMaterial())
    {
        if (!CustomRenderTextureMaterials::IsShaderSupported(*material))
        {
            // Building the sheet is what an unsupported material gets; it is never drawn.
            CustomRenderTextureMaterials::BuildPropertySheet(*material);
            return;
        }
    }
    // The dependencies are not worked out here. The next Update drains this list before it
    // prepares or sorts anything, so the update order sees the new texture's closure.
    m_DependencyRebuilds.push_back(&texture);
    m_Textures.push_back(&texture);
    Reschedule(texture);
}

// Takes the texture out of all six lists and cuts its links to the textures it reads and those
// that read it. It must run before the texture is destroyed, since the lists hold bare pointers.
void CustomRenderTextureManager::Unregister(CustomRenderTexture& texture)
{
    RemoveFirst(m_PendingUpdates, &texture);
    RemoveFirst(m_PendingInitializations, &texture);
    RemoveFirst(m_ContinuousUpdates, &texture);
    RemoveFirst(m_ContinuousInitializations, &texture);
    RemoveFirst(m_DependencyRebuilds, &texture);
    texture.ClearDependencies();
    texture.ClearDependents();
    RemoveFirst(m_Textures, &texture);
    // A texture asked for several times this frame goes from every entry: the lists must never
    // hold a destroyed texture.
    while (ListContains(m_PendingUpdates, &texture))
        RemoveFirst(m_PendingUpdates, &texture);
}

// Puts the texture in the lists its two modes call for. The continuous entries are always removed
// first and then added again if still wanted, so a mode change leaves no stale entry. On-request
// modes add nothing here and wait for RequestUpdate or RequestInitialize.
void CustomRenderTextureManager::Reschedule(CustomRenderTexture& texture)
{
    if (texture.GetUpdateMode() == kCustomRenderTextureContinuous)
        RemoveFirst(m_PendingUpdates, &texture);
    if (texture.GetInitializationMode() == kCustomRenderTextureContinuous)
        RemoveFirst(m_PendingInitializations, &texture);
    RemoveFirst(m_ContinuousUpdates, &texture);
    RemoveFirst(m_ContinuousInitializations, &texture);

    if (texture.GetInitializationMode() == kCustomRenderTextureAtLoad)
        AddUnlessPresent(m_PendingInitializations, &texture);
    else if (texture.GetInitializationMode() == kCustomRenderTextureContinuous)
        AddUnlessPresent(m_ContinuousInitializations, &texture);

    if (texture.GetUpdateMode() == kCustomRenderTextureAtLoad)
        AddUnlessPresent(m_PendingUpdates, &texture);
    else if (texture.GetUpdateMode() == kCustomRenderTextureContinuous)
    {
        AddUnlessPresent(m_ContinuousUpdates, &texture);
        // The texture was appended at the end, which may be ahead of nothing it should precede.
        // The flag makes the next Update sort the continuous list again.
        m_ContinuousOrderDirty = true;
    }
}

// Queues count separate updates, so a count of 3 draws the texture three times in the next frame.
// A count of zero or less queues nothing, and a continuous texture ignores the request since it
// has its own list.
void CustomRenderTextureManager::RequestUpdate(CustomRenderTexture& texture, int32_t count)
{
    if (texture.GetUpdateMode() == kCustomRenderTextureContinuous)
        return;
    for (int32_t i = 0; i < count; ++i)
        m_PendingUpdates.push_back(&texture);
}

void CustomRenderTextureManager::RequestInitialize(CustomRenderTexture& texture)
{
    if (texture.GetInitializationMode() == kCustomRenderTextureContinuous)
        return;
    // Unlike updates, several initialisations in one frame would give the same result as one, so a
    // repeated request is dropped.
    AddUnlessPresent(m_PendingInitializations, &texture);
}

void CustomRenderTextureManager::Update(bool forced, int32_t frameCount, float deltaTime)
{
    // A second call with the same frame count returns before touching the lists, so requests made
    // in between stay queued for the next frame or for a forced call.
    if (frameCount == m_LastFrame && !forced)
        return;
    m_LastFrame = frameCount;
    // Created on first use, so the blit material and depth state are asked for only when a frame
    // is run.
    if (!m_DeviceResourcesCreated)
        CreateDeviceResources();

    // Must come before the sorting below, because UpdatesBefore reads the closures that follow
    // from these dependencies.
    for (CustomRenderTexture* texture : m_DependencyRebuilds)
        texture->RebuildDependencies();
    m_DependencyRebuilds.clear_dealloc();

    for (size_t i = 0; i < m_Textures.size(); ++i)
        m_Textures[i]->PrepareFrame(deltaTime);

    // Initialisation comes before the updates, so a texture due for both in one frame has its
    // update drawn over the fresh initial contents and not wiped afterwards.
    InitializeTextures(m_PendingInitializations);
    InitializeTextures(m_ContinuousInitializations);
    UpdateTextures(m_PendingUpdates, true);
    // The sort rewrites the list in place, so a sorted continuous order is kept from frame to
    // frame and is worked out again only after Reschedule has marked it dirty.
    UpdateTextures(m_ContinuousUpdates, m_ContinuousOrderDirty);
    // The draws bound each double-buffered texture to its own update material, a saved texture
    // that changes the material's checksum: left counted, that change would update the texture
    // again unasked next frame, and textures sharing a material would update one another every
    // frame. Nothing but these bindings touched the materials since the preparation above.
    for (size_t i = 0; i < m_Textures.size(); ++i)
        m_Textures[i]->RefreshMaterialChecksum();

    // At-load and requested work is done once. Clearing the lists here is what keeps it from
    // running again next frame, while the continuous lists stay filled.
    m_PendingUpdates.clear_dealloc();
    m_PendingInitializations.clear_dealloc();
    m_ContinuousOrderDirty = false;
}

void CustomRenderTextureManager::InitializeTextures(const dynamic_array<CustomRenderTexture*>& textures)
{
    // The active target is global state, so it is saved here and put back after the loop.
    // Rendering that follows the update then goes where it went before.
    RenderTexture* previous = RenderTexture::GetActive(0);
    for (CustomRenderTexture* texture : textures)
    {
        const int32_t dimension = texture->GetDimension();
        const int32_t depth = texture->GetDesc().volumeDepth;
        // A cube has six targets, a 2D texture one, and the remaining case one for each depth
        // slice. A negative depth counts as zero, so nothing is drawn.
        const int32_t targets = dimension == kTexDimCube ? 6 : dimension == kTexDim2D ? 1 : std::max(depth, 0);
        for (int32_t index = 0; index < targets; ++index)
        {
            // A face is named only for a cube, with -1 meaning none, and a slice only for a 3D
            // texture. Both are taken from the same index.
            const int32_t face = dimension == kTexDimCube ? index : -1;
            const int32_t slice = dimension == kTexDim3D ? index : 0;
            RenderTexture::SetActive(texture->GetRenderTarget(), 0, face, slice, 0);
            InitializeTarget(*texture, index);
            if (texture->IsDoubleBuffered())
            {
                RenderTexture::SetActive(texture, 0, face, slice, 0);
                InitializeTarget(*texture, index);
            }
        }
    }
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

// Finds the one span of slices that covers all zones, including any gap between them. With no
// zones the whole depth is returned. count can be zero, in which case first may lie outside the
// texture and must not be used as a slice.
void CustomRenderTextureManager::GetSliceRange(const CustomRenderTexture& texture, int32_t& first, int32_t& count)
{
    const int32_t depth = texture.GetDesc().volumeDepth;
    const dynamic_array<UpdateZoneInfo>& zones = texture.GetUpdateZones();
    if (zones.empty())
    {
        first = 0;
        count = std::max(depth, 0);
        return;
    }
    const bool pixels = texture.GetUpdateZoneSpace() == kCustomRenderTextureZonePixels;
    int64_t lowest = INT64_MAX;
    int64_t highestEnd = INT64_MIN;
    for (const UpdateZoneInfo& zone : zones)
    {
        // Pixel zones already hold their depth in slices, while normalised ones are a fraction of
        // the volume depth and need scaling.
        const float scale = pixels ? 1.0f : float(depth);
        // The zone stores its centre, so half the size is taken off to get the start. With a depth
        // of 16, centre 0.5 and size 0.25 give (0.5 - 0.125) * 16 = 6 for the start and 4 for the
        // extent, which are slices 6 to 9.
        const double startValue = std::trunc(double(zone.updateZoneCenter.z - zone.updateZoneSize.z / 2.0f) * scale);
        const double extentValue = std::trunc(double(zone.updateZoneSize.z) * scale);
        // Values beyond any texture (or not numbers) are held to the range of a slice index.
        const int64_t start = std::isfinite(startValue) ? int64_t(std::clamp(startValue, -1e9, 1e9)) : 0;
        // The clamp must come before the cast, as converting a double outside the integer's range
        // is undefined. The sum of start and extent also stays small enough for 64 bits.
        const int64_t extent = std::isfinite(extentValue) ? int64_t(std::clamp(extentValue, -1e9, 1e9)) : 0;
        lowest = std::min(lowest, start);
        highestEnd = std::max(highestEnd, start + extent);
    }
    const int64_t end = std::max<int64_t>(0, highestEnd);
    // Slices outside the texture are not drawn.
    const int64_t from = std::max<int64_t>(lowest, 0);
    // A zone that runs past the last slice is cut at the depth. One that starts at -8 with an
    // extent of 16 keeps slices 0 to 7.
    const int64_t to = std::min<int64_t>(end, depth);
    first = int32_t(from);
    // A span wholly beyond the texture makes to smaller than from, and the lower limit of 0 turns
    // that into an empty range.
    count = int32_t(std::max<int64_t>(to - from, 0));
}

// Draws each listed texture that is due, in list order. With sort set the caller's list itself is
// reordered. An entry that appears three times is updated three times.
void CustomRenderTextureManager::UpdateTextures(dynamic_array<CustomRenderTexture*>& textures, bool sort)
{
    if (sort)
        SortForUpdate(textures);
    RenderTexture* previous = RenderTexture::GetActive(0);
    for (size_t i = 0; i < textures.size(); ++i)
    {
        CustomRenderTexture* texture = textures[i];
        // The period holds back only textures in continuous mode; a requested update is drawn
        // whatever time has passed. A period of 0 is never greater than the elapsed time, so it
        // updates every frame.
        if (texture->GetUpdateMode() == kCustomRenderTextureContinuous && texture->GetUpdatePeriod() > texture->GetTimeSinceUpdate())
            continue;
        // The count starts again from zero, so time beyond the period is not carried into the next
        // one.
        texture->SetTimeSinceUpdate(0.0f);
        // Brings the previous result into the texture before any target is drawn, so that a
        // double-buffered update can read it through the self texture while it draws into the
        // other buffer.
        texture->CopyFromDoubleBuffer();
        const int32_t dimension = texture->GetDimension();
        if (dimension == kTexDimCube)
        {
            for (int32_t face = 0; face < 6; ++face)
            {
                // Bit n of the mask stands for face n, so a mask of 5 draws faces 0 and 2. Faces
                // left out keep their contents.
                if ((texture->GetCubemapFaceMask() & (1u << face)) == 0)
                    continue;
                RenderTexture::SetActive(texture->GetRenderTarget(), 0, face, 0, 0);
                UpdateTarget(*texture, face);
            }
        }
        else if (dimension == kTexDim3D)
        {
            int32_t first = 0;
            int32_t count = 0;
            GetSliceRange(*texture, first, count);
            for (int32_t slice = first; slice < first + count; ++slice)
            {
                RenderTexture::SetActive(texture->GetRenderTarget(), 0, -1, slice, 0);
                UpdateTarget(*texture, slice);
            }
        }
        else
        {
            RenderTexture::SetActive(texture->GetRenderTarget(), 0, -1, 0, 0);
            UpdateTarget(*texture, 0);
        }
    }
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

void CustomRenderTextureManager::SortForUpdate(dynamic_array<CustomRenderTexture*>& textures)
{
    // The order is partial (textures in a cycle are not ordered against each other), which a
    // comparison sort does not allow: take, again and again, the first remaining texture that no
    // other remaining texture must precede; with none such, the first remaining one.
    dynamic_array<CustomRenderTexture*> remaining(kMemTempAlloc);
    // The choice is made from a copy, because the loop writes the result over the entries of the
    // original list.
    remaining.assign(textures.begin(), textures.end());
    for (size_t out = 0; out < textures.size(); ++out)
    {
        // Index 0 stays chosen when each remaining texture waits for another, so every round takes
        // one entry and the loop ends even with a cycle.
        size_t chosen = 0;
        for (size_t i = 0; i < remaining.size(); ++i)
        {
            bool free = true;
            // With R reading S and the list R, S: R is blocked because S must go before it, S is
            // free, so S is taken first and R in the next round.
            for (size_t j = 0; j < remaining.size() && free; ++j)
                free = j == i || !UpdatesBefore(*remaining[j], *remaining[i]);
            if (free)
            {
                chosen = i;
                break;
            }
        }
        textures[out] = remaining[chosen];
        // The erase keeps the others in their order, so textures without a dependency between them
        // stay in the order they were listed.
        remaining.erase(remaining.begin() + chosen);
    }
}

void CustomRenderTextureManager::CreateDeviceResources()
{
    m_DeviceResourcesCreated = true;
    // The previous material and depth state are dropped, not destroyed: a device reset has
    // made them meaningless, and the material may still be referenced by a draw in flight.
    m_BlitMaterial = nullptr;
    // Stays null when there is no device, so UpdateTarget must not count on a state being there.
    m_DepthState = nullptr;
    m_BlitMaterial = CustomRenderTextureMaterials::CreateBlitMaterial();
    if (GfxDevice* device = GetGfxDevice())
    {
        GfxDepthState state;
        state.depthWrite = 0;
        state.depthFunc = 8;
        m_DepthState = device->CreateDepthState(state);
    }
}

// The device's callback for making its resources again. It primes each registered texture's arrays
// and queues one initialisation and one update, so the contents are drawn again by the next
// Update. Continuous modes ignore the requests, as their own lists already cover them.
void CustomRenderTextureManager::RecreateDeviceState()
{
    CustomRenderTextureManager* manager = GetCustomRenderTextureManager();
    if (manager == nullptr)
        return;
    manager->CreateDeviceResources();
    for (size_t i = 0; i < manager->m_Textures.size(); ++i)
    {
        CustomRenderTexture& texture = *manager->m_Textures[i];
        manager->PrimeMaterialArrays(texture);
        manager->RequestInitialize(texture);
        manager->RequestUpdate(texture, 1);
    }
}

// Fills the three zone arrays with zeros over a full batch, so that every slot has a value before
// the first draw. Later batches write only their own count of entries. The one zero buffer serves
// all three, as the float array needs just a quarter of it.
void CustomRenderTextureManager::PrimeMaterialArrays(CustomRenderTexture& texture)
{
    Material* material = texture.GetMaterial();
    if (material == nullptr)
        return;
    const float zeros[kCustomRenderTextureZonesPerBatch * 4] = {};
    CustomRenderTextureMaterials::SetVectorArray(*material, m_CentersName, zeros, kCustomRenderTextureZonesPerBatch);
    CustomRenderTextureMaterials::SetVectorArray(*material, m_SizesAndRotationsName, zeros, kCustomRenderTextureZonesPerBatch);
    CustomRenderTextureMaterials::SetFloatArray(*material, m_PrimitiveIDsName, zeros, kCustomRenderTextureZonesPerBatch);
}

namespace
{
    // Builds the two vectors that tell a shader which target it draws. For slice 3 of an 8 x 8 x 4
    // volume, info is 8, 8, 4, 3 and parameters[1] is 3 / 4 = 0.75. The first parameter marks
    // pixel zones and the third a 3D texture.
    void TargetVectors(const CustomRenderTexture& texture, int32_t targetIndex, float parameters[4], float info[4])
    {
        const float depth = float(texture.GetDesc().volumeDepth);
        parameters[0] = texture.GetUpdateZoneSpace() == kCustomRenderTextureZonePixels ? 1.0f : 0.0f;
        parameters[1] = float(targetIndex) / depth;
        parameters[2] = texture.GetDimension() == kTexDim3D ? 1.0f : 0.0f;
        parameters[3] = 0.0f;
        info[0] = float(texture.GetWidth());
        info[1] = float(texture.GetHeight());
        info[2] = depth;
        info[3] = float(targetIndex);
    }
}

// Fills the active target from the first source that applies: the initialisation material, then
// the texture tinted with the colour, then a plain clear to the colour.
void CustomRenderTextureManager::InitializeTarget(CustomRenderTexture& texture, int32_t targetIndex)
{
    const int32_t slice = texture.GetDimension() == kTexDim3D ? targetIndex : 0;
    if (texture.HasInitializationMaterial())
    {
        Material* material = texture.GetInitializationMaterial();
        float parameters[4];
        float info[4];
        TargetVectors(texture, targetIndex, parameters, info);
        // Written through the unsaved setter, since these values change with each target and are
        // not settings of the material.
        CustomRenderTextureMaterials::SetVectorUnsaved(*material, m_ParametersName, parameters);
        CustomRenderTextureMaterials::SetVectorUnsaved(*material, m_InfoName, info);
        BlitMaterialPass(nullptr, &texture, slice, material, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        return;
    }
    if (Texture* source = texture.GetInitializationTexture())
    {
        if (m_BlitMaterial != nullptr)
        {
            const ColorRGBAf& color = texture.GetInitializationColor();
            const float tint[4] = {color.r, color.g, color.b, color.a};
            CustomRenderTextureMaterials::SetVector(*m_BlitMaterial, m_ColorName, tint);
            CustomRenderTextureMaterials::SetTexture(*m_BlitMaterial, m_MainTexName, source);
            BlitMaterialPass(nullptr, &texture, slice, m_BlitMaterial, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        }
        // Returns even when there was no blit material, so a texture source never falls through to
        // the clear.
        return;
    }
    if (GfxDevice* device = GetGfxDevice())
    {
        const ColorRGBAf& color = texture.GetInitializationColor();
        const float clear[4] = {color.r, color.g, color.b, color.a};
        device->Clear(kGfxClearColor, clear, 1.0f, 0);
    }
}

// Draws the zone batches into the target UpdateTextures has made active. Without a material or a
// device it does nothing, and the texture keeps its contents.
void CustomRenderTextureManager::UpdateTarget(CustomRenderTexture& texture, int32_t targetIndex)
{
    Material* material = texture.GetMaterial();
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    device->SetViewport(RectInt{0, 0, texture.GetWidth(), texture.GetHeight()});

    const bool doubleBuffered = texture.IsDoubleBuffered();
    const int32_t dimension = texture.GetDimension();
    float parameters[4];
    float info[4];
    TargetVectors(texture, targetIndex, parameters, info);
    CustomRenderTextureMaterials::SetVectorUnsaved(*material, m_InfoName, info);
    CustomRenderTextureMaterials::SetVectorUnsaved(*material, m_ParametersName, parameters);
    // Of the three self textures only the one matching the dimension is bound, and only with a
    // double buffer. Otherwise all are null, which also clears what another texture sharing this
    // material left behind.
    CustomRenderTextureMaterials::SetTexture(*material, m_SelfTexture2DName, doubleBuffered && dimension == kTexDim2D ? &texture : nullptr);
    CustomRenderTextureMaterials::SetTexture(*material, m_SelfTexture3DName, doubleBuffered && dimension == kTexDim3D ? &texture : nullptr);
    CustomRenderTextureMaterials::SetTexture(*material, m_SelfTextureCubeName, doubleBuffered && dimension == kTexDimCube ? &texture : nullptr);
    device->SetDepthState(m_DepthState);

    const int32_t passCount = CustomRenderTextureMaterials::GetPassCount(material);
    const dynamic_array<CustomRenderTextureZoneBatch>& batches = texture.GetZoneBatches();
    int32_t first = 0;
    for (size_t k = 0; k < batches.size(); ++k)
    {
        const CustomRenderTextureZoneBatch& batch = batches[k];
        const int32_t count = batch.zoneCount;
        // Later zones can ask to see what earlier ones drew, and this copy gives it to them. The
        // first batch needs none, because UpdateTextures copied just before the targets were
        // drawn.
        if (batch.needSwap && k > 0)
            texture.CopyFromDoubleBuffer();
        // A pass of -1 means the texture's own shader pass. The 64-bit type holds both the
        // unsigned setting and the signed zone value, so neither changes in the comparison below.
        const int64_t pass = batch.pass == -1 ? int64_t(texture.GetShaderPass()) : int64_t(batch.pass);
        // A zone may name a pass the material does not have: it is not drawn.
        if (pass >= 0 && pass < passCount && first + count <= int32_t(texture.GetZoneCenters().size()))
        {
            SetBatchArrays(*material, m_CentersName, m_SizesAndRotationsName, m_PrimitiveIDsName, texture, first, count);
            CustomRenderTextureMaterials::SetPass(*material, int32_t(pass));
            // Six vertices for each zone, which make the two triangles of its rectangle. A batch
            // of 16 zones draws 96 vertices.
            device->DrawProcedural(kPrimitiveTriangles, 6 * count, 1);
        }
        // Advances even when the batch was skipped, as the zone arrays hold the zones of all
        // batches one after the other.
        first += count;
    }
}
