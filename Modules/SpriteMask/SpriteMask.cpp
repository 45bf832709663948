// The sprite mask: its stored form, its range of the sorting order, the two nodes that increment
// and decrement the stencil at the range's ends, and the class set-up for renderer type 10.
#include "Modules/SpriteMask/SpriteMask.h"

#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Drawing/MaskInteractionStencil.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/TagManager.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

// The record a mask node carries: the draw data the mesh draw path reads (first, so the node's
// data is also a MeshDrawData) and which end of the range the node is.
struct SpriteMaskNodeData
{
    // Holds the references to the mesh data and GPU buffers that FillEndNode acquires;
    // CleanupSpriteMaskNode gives them back.
    MeshDrawData draw;
    bool isBackEnd;
};

namespace
{
// A group word keeps the group id in its upper 20 bits and the order within the group in its lower
// 12, so this is "no group" with order 0.
constexpr uint32_t kNoGroupWord = kSortingGroupNone << 12;
// The device's stencil operations: increment and decrement, saturating.
constexpr uint8_t kStencilOpIncrementSaturate = 3;
constexpr uint8_t kStencilOpDecrementSaturate = 4;
constexpr uint8_t kStencilCompareAlways = 8;
// Hidden, never saved, never unloaded.
constexpr uint32_t kSpriteMaskMaterialHideFlags = 61;

Object* ProduceSpriteMask(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(SpriteMask), 16);
    return new (memory) SpriteMask(label);
}

// The constant exists for its initialiser, which fills in the class record during static
// initialisation.
const bool s_SpriteMaskFunctions =
    SetEngineClassFunctions(kTypeRecordSpriteMask, ProduceSpriteMask, sizeof(SpriteMask), SpriteMask::InitializeClass, nullptr, SpriteMask::CleanupClass);

// Cache of the two end states. The pointers belong to the device stored beside them and mean
// nothing on another one. The listening flag is kept apart from them, so dropping the states does
// not register the callbacks twice.
struct SpriteMaskStencilStates
{
    GfxDevice* device;
    const DeviceStencilState* increment;
    const DeviceStencilState* decrement;
    bool listening;
};
SpriteMaskStencilStates s_StencilStates;
// Kept as an instance ID, not a pointer, so that a destroyed material shows up as a failed lookup.
int32_t s_SpriteMaskMaterial = 0;
// -1 means not looked up yet. Both names are resolved together, so only this one is tested.
int32_t s_MainTexName = -1;
int32_t s_CutoffName = -1;

// Forgets the states without destroying them and leaves the listening flag set, because the
// callbacks stay registered. It serves as the device callback and also clears the cache when the
// device changes.
void ReleaseSpriteMaskStencilStates()
{
    s_StencilStates.device = nullptr;
    s_StencilStates.increment = nullptr;
    s_StencilStates.decrement = nullptr;
}

// Both ends share this descriptor and differ only in the pass operation. Counting up and down,
// instead of writing a fixed value, lets masks overlap: two back ends take a pixel from 0 to 2,
// and their two front ends bring it back to 0.
const DeviceStencilState* CreateEndState(GfxDevice& device, uint8_t passOperation)
{
    GfxStencilState descriptor = {};
    descriptor.stencilEnable = 1;
    descriptor.readMask = 0xFF;
    descriptor.writeMask = 0xFF;
    descriptor.stencilFuncFront = kStencilCompareAlways;
    descriptor.stencilFuncBack = kStencilCompareAlways;
    descriptor.stencilPassOpFront = passOperation;
    descriptor.stencilPassOpBack = passOperation;
    return device.CreateStencilState(descriptor);
}

void DrawSpriteMaskNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const SpriteMaskNodeData* record = static_cast<const SpriteMaskNodeData*>(node.userData);
    const MeshNodeDrawProvider* provider = GetMeshNodeDrawProvider();
    GfxDevice* device = GetGfxDevice();
    // Leaves before any state is set, so a node that cannot be drawn does not disturb the stencil
    // state of its neighbours.
    if (record == nullptr || provider == nullptr || provider->draw == nullptr || device == nullptr)
        return;
    // The reference value 0 has no effect here: the comparison always passes, and neither
    // increment nor decrement uses it.
    device->SetStencilState(GetSpriteMaskStencilState(record->isBackEnd), 0);
    provider->draw(queue, nodeIndex, channels, subMeshIndex);
    // What draws next tests nothing unless it asks.
    ApplyMaskInteractionStencilState(*device, GetMaskInteractionStencilState(0));
}

// Undoes the two acquisitions made in FillEndNode. It runs as the node's cleanup callback and also
// directly when the second end of a mask fails. The record's own memory came from the request's
// allocator and is not freed here.
void CleanupSpriteMaskNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    SpriteMaskNodeData* record = static_cast<SpriteMaskNodeData*>(node.userData);
    if (record == nullptr)
        return;
    ReleaseSharedMeshData(record->draw.meshData);
    ReleaseSpriteGpuBuffers(record->draw.meshBuffers);
    record->draw.meshData = nullptr;
    record->draw.meshBuffers = nullptr;
}

// Workers never prepare sprites: every mask with a sprite goes to the main thread.
void ExtractSpriteMasksInJob(RenderNodeExtractionJob* job)
{
    // Handles a run of consecutive masks and stops at the first entry of another type, leaving the
    // position on that entry.
    while (job->position < job->end)
    {
        const SceneRendererEntry& entry = job->CurrentEntry();
        if (entry.provider == nullptr || entry.provider->GetRendererType() != kRendererTypeSpriteMask)
            break;
        const SpriteMask* mask = static_cast<const SpriteMask*>(entry.provider);
        // Masks waiting for removal or without a linked sprite are stepped over and not deferred.
        if ((entry.lodGroupWord & kSceneRendererRemovalPending) == 0 && mask->GetLinkedSprite() != nullptr)
            job->AddDeferredEntry();
        ++job->position;
    }
}

// Main thread: both ends of each mask, one node after the other (back, then front).
void ExtractSpriteMasks(RenderNodeExtractionJob* job)
{
    RenderNodeQueue& queue = job->GetQueue();
    while (job->position < job->end)
    {
        const SceneRendererEntry& entry = job->CurrentEntry();
        if (entry.provider == nullptr || entry.provider->GetRendererType() != kRendererTypeSpriteMask)
            break;
        SpriteMask* mask = static_cast<SpriteMask*>(entry.provider);
        const bool skipped = (entry.lodGroupWord & kSceneRendererRemovalPending) != 0 || mask->GetLinkedSprite() == nullptr;
        RenderNodeRequest request = job->MakeRequest(mask);
        // Moves on before any of the continues below, so a skipped or failed mask cannot hold the
        // loop on the same entry.
        ++job->position;
        // The skipped test has to come first: it covers the null sprite that the second half would
        // dereference. Preparing the sprite here is what lets FillEndNode find its GPU buffers
        // current.
        if (skipped || !mask->GetLinkedSprite()->PrepareForRendering(true))
            continue;
        // Checks the slot of the first node only; room for the second is made by GrowForExtraNode
        // below.
        if (static_cast<uint32_t>(job->outputIndex) >= queue.GetSize())
        {
            ErrorString("Render node extraction ran past the node array; the renderer is skipped");
            continue;
        }
        // The output index has not moved, so the next mask reuses this slot.
        if (!mask->FillEndNode(queue, request, SpriteMask::kBackEnd))
            continue;
        // The array holds one node per visible renderer: the second end needs one more.
        queue.GrowForExtraNode();
        // With an output index of 6, the back end is in node 6, the front end goes to node 7, and
        // the next mask starts at 8.
        request.nodeIndex = job->outputIndex + 1;
        // A back end without its front end would raise the stencil and never lower it again. The
        // finished node is therefore undone, its mesh references and custom properties released,
        // and its slot left for the next mask.
        if (!mask->FillEndNode(queue, request, SpriteMask::kFrontEnd))
        {
            CleanupSpriteMaskNode(queue, uint32_t(job->outputIndex));
            ReleaseRenderNodeCustomProperties(queue.GetNode(uint32_t(job->outputIndex)));
            continue;
        }
        job->outputIndex += 2;
    }
}
}

const DeviceStencilState* GetSpriteMaskStencilState(bool backEnd)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    // Registers once, on first use. CleanupClass clears the flag, so a later use registers again.
    if (!s_StencilStates.listening)
    {
        GetGfxDeviceReleaseResourceCallbacks().Register(ReleaseSpriteMaskStencilStates);
        GetGfxDeviceDestroyedCallbacks().Register(ReleaseSpriteMaskStencilStates);
        s_StencilStates.listening = true;
    }
    // States made on another device cannot be used on this one, so both are dropped and made anew
    // below.
    if (s_StencilStates.device != device)
    {
        ReleaseSpriteMaskStencilStates();
        s_StencilStates.device = device;
    }
    // Each state is tested on its own, so one that could not be created is tried again on the next
    // call.
    if (s_StencilStates.increment == nullptr)
        s_StencilStates.increment = CreateEndState(*device, kStencilOpIncrementSaturate);
    if (s_StencilStates.decrement == nullptr)
        s_StencilStates.decrement = CreateEndState(*device, kStencilOpDecrementSaturate);
    return backEnd ? s_StencilStates.increment : s_StencilStates.decrement;
}

int32_t GetSpriteMaskMaterial()
{
    // An ID whose object has been destroyed is reset to 0, which makes CreateSpriteMaskMaterial
    // build a new material.
    if (s_SpriteMaskMaterial != 0 && FindObjectByInstanceID(s_SpriteMaskMaterial) == nullptr)
        s_SpriteMaskMaterial = 0;
    return s_SpriteMaskMaterial;
}

void CreateSpriteMaskMaterial()
{
    // Lets ScriptReset and OnLoaded both call this freely: while the shared material is alive,
    // nothing is made.
    if (GetSpriteMaskMaterial() != 0)
        return;
    // Without the script mapper (a scene woken before the settings) the error shader serves.
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->LookUpShader(EngineString("Sprites/Mask", kMemTempAlloc)) : nullptr;
    if (shader == nullptr)
        shader = GetBuiltinErrorShader();
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, kSpriteMaskMaterialHideFlags) : nullptr;
    // Stays 0 when there is no shader or no material; OnLoaded tests for that before assigning.
    s_SpriteMaskMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

const TypeRecord* SpriteMask::GetTypeRecord() { return &kTypeRecordSpriteMask; }

void SpriteMask::InitializeClass()
{
    // The extraction has two stages: the job function only defers masks, and the main-thread
    // function prepares their sprites and writes the nodes.
    RegisterRenderNodeExtraction(kRendererTypeSpriteMask, ExtractSpriteMasks, ExtractSpriteMasksInJob, nullptr, nullptr);
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->RegisterRendererType(kRendererTypeSpriteMask, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor,
            DestroyRendererUpdateData);
}

void SpriteMask::CleanupClass()
{
    GetGfxDeviceReleaseResourceCallbacks().Unregister(ReleaseSpriteMaskStencilStates);
    GetGfxDeviceDestroyedCallbacks().Unregister(ReleaseSpriteMaskStencilStates);
    // Also clears the listening flag, which has to match the two callbacks just unregistered.
    s_StencilStates = SpriteMaskStencilStates{};
    s_SpriteMaskMaterial = 0;
}

SpriteMask::SpriteMask(MemLabel label) : Renderer(label, kRendererTypeSpriteMask)
{
    // The node sits in the sprite's list of users, and the owner pointer leads from there back to
    // this mask.
    m_SpriteNode.owner = this;
    // The smallest and the largest key span the whole sorting order, the same values
    // UpdateSortEntries writes while no custom range is active.
    m_SortEntries[kBackEnd] = SortEntry{0u, kNoGroupWord};
    m_SortEntries[kFrontEnd] = SortEntry{0xFFFFFFFFu, kNoGroupWord};
    SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
}

SpriteMask::~SpriteMask()
{
    // A node left in the sprite's list would point at a destroyed mask. CleanupBeforeDestroy
    // unlinks too; this covers a mask destroyed without it.
    m_SpriteNode.Unlink();
}

void SpriteMask::Reset()
{
    Renderer::Reset();
    m_Sprite = 0;
    m_LinkedSprite = nullptr;
    m_MaskAlphaCutoff = 0.2f;
}

void SpriteMask::ScriptReset()
{
    Renderer::ScriptReset();
    CreateSpriteMaskMaterial();
    SetMaterialCount(1);
    SetMaterial(0, GetSpriteMaskMaterial());
    SetCustomRangeActive(false);
    TagManager* tags = GetTagManagerIfPresent();
    // Without a tag manager 0 is the one ID that SetSortingLayerID accepts.
    const int32_t defaultLayer = tags != nullptr ? int32_t(tags->GetSortingLayerIDFromName(EngineString("Default", kMemTempAlloc))) : 0;
    // The front end goes first because every change pulls the back end down to the front. With the
    // front order at -5, setting the back to 0 first would clamp it to -5, and it would stay there
    // after the front moved to 0.
    SetSortingLayerID(kFrontEnd, defaultLayer);
    SetSortingOrder(kFrontEnd, 0);
    SetSortingLayerID(kBackEnd, defaultLayer);
    SetSortingOrder(kBackEnd, 0);
}

void SpriteMask::OnLoaded()
{
    Renderer::OnLoaded();
    // A material that was stored with the mask is kept; only an empty first slot gets the shared
    // one.
    if (GetMaterialCount() == 0 || GetMaterial(0) == 0)
    {
        CreateSpriteMaskMaterial();
        if (GetSpriteMaskMaterial() != 0)
        {
            // Grows an empty list only, so further material slots are not cut off.
            if (GetMaterialCount() == 0)
                SetMaterialCount(1);
            SetMaterial(0, GetSpriteMaskMaterial());
        }
    }
    // Loading writes the stored members without going through the setters, so everything derived
    // from them is rebuilt here: the property sheet, the sprite link with the bounds, and the sort
    // keys.
    UpdateMaterialProperties();
    RefreshSpriteLink(true);
    UpdateSortEntries();
}

void SpriteMask::CleanupBeforeDestroy()
{
    m_SpriteNode.Unlink();
    m_LinkedSprite = nullptr;
    Renderer::CleanupBeforeDestroy();
}

void SpriteMask::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Stored values bypass SetAlphaCutoff, so its range is enforced here as well. NaN and infinity
    // become the default 0.2, since a clamp would let NaN through.
    m_MaskAlphaCutoff = std::isfinite(m_MaskAlphaCutoff) ? std::clamp(m_MaskAlphaCutoff, 0.0f, 1.0f) : 0.2f;
    RestoreRangeOrder();
}

void SpriteMask::SetSprite(int32_t spriteInstanceID)
{
    if (spriteInstanceID == m_Sprite)
        return;
    // Has to be stored before the two calls below, which both resolve the sprite from this ID.
    m_Sprite = spriteInstanceID;
    RefreshSpriteLink(true);
    UpdateMaterialProperties();
}

void SpriteMask::SetAlphaCutoff(float cutoff)
{
    // Values that are not finite are ignored, and so are changes too small to matter. The
    // comparison uses the value before clamping, so 1.5 on a cutoff of 1 still passes, is clamped
    // to 1 and is written again.
    if (!std::isfinite(cutoff) || std::fabs(m_MaskAlphaCutoff - cutoff) <= 1e-6f)
        return;
    m_MaskAlphaCutoff = std::clamp(cutoff, 0.0f, 1.0f);
    UpdateMaterialProperties();
}

void SpriteMask::SetCustomRangeActive(bool active)
{
    if (active == m_IsCustomRangeActive)
        return;
    // The stored layers and orders are left alone, so switching the range off and on again brings
    // back the same range.
    m_IsCustomRangeActive = active;
    UpdateSortEntries();
}

void SpriteMask::SetSortingLayerID(int end, int32_t uniqueID)
{
    const int which = end == kFrontEnd ? kFrontEnd : kBackEnd;
    TagManager* tags = GetTagManagerIfPresent();
    // Before the tag manager exists only the default layer (id 0, value 0) is known.
    const bool valid = tags != nullptr ? tags->IsSortingLayerIDValid(uint32_t(uniqueID)) : uniqueID == 0;
    if (!valid)
    {
        ErrorString(Format(kSpriteMaskInvalidLayerMessage, uniqueID, which).c_str());
        return;
    }
    // The member holds the layer's sorting value, not its unique ID; the ID getters translate back
    // through the tag manager.
    const int16_t value = int16_t(tags != nullptr ? tags->GetSortingLayerValueFromID(uint32_t(uniqueID)) : 0);
    (which == kFrontEnd ? m_FrontSortingLayer : m_BackSortingLayer) = value;
    // Whichever end was set, it is the back end that gives way: a back layer of 3 with the front
    // at 1 becomes 1.
    RestoreRangeOrder();
    UpdateSortEntries();
}

void SpriteMask::SetSortingOrder(int end, int32_t order)
{
    int16_t& target = end == kFrontEnd ? m_FrontSortingOrder : m_BackSortingOrder;
    // Compares the order as it would be stored, in 16 bits, so an unchanged value does not rebuild
    // the keys.
    if (target == int16_t(order))
        return;
    target = int16_t(order);
    RestoreRangeOrder();
    UpdateSortEntries();
}

int32_t SpriteMask::GetFrontSortingLayerID() const
{
    TagManager* tags = GetTagManagerIfPresent();
    return tags != nullptr ? int32_t(tags->GetSortingLayerIDFromValue(m_FrontSortingLayer)) : 0;
}

int32_t SpriteMask::GetBackSortingLayerID() const
{
    TagManager* tags = GetTagManagerIfPresent();
    return tags != nullptr ? int32_t(tags->GetSortingLayerIDFromValue(m_BackSortingLayer)) : 0;
}

// Orders the ends by layer first and by order only within one layer. With the front at layer 2,
// order 5, a back end at layer 2, order 9 becomes order 5, while one at layer 1, order 9 stays,
// because its layer already puts it behind.
void SpriteMask::RestoreRangeOrder()
{
    m_BackSortingLayer = std::min(m_FrontSortingLayer, m_BackSortingLayer);
    if (m_BackSortingLayer == m_FrontSortingLayer)
        m_BackSortingOrder = std::min(m_FrontSortingOrder, m_BackSortingOrder);
}

void SpriteMask::OnSortingChanged()
{
    UpdateSortEntries();
}

void SpriteMask::UpdateSortEntries()
{
    // The class name in the call matters: a virtual call would reach this class's
    // OnSortingChanged, which comes straight back here without end.
    Renderer::OnSortingChanged();
    RestoreRangeOrder();
    if (m_IsCustomRangeActive)
    {
        // Layer 0 with order 0 gives 0x80008000, and layer -1 with order 5 gives 0x7FFF8005, which
        // sorts earlier because the layer fills the upper half.
        m_SortEntries[kFrontEnd].key = MakeSpriteMaskSortKey(m_FrontSortingLayer, m_FrontSortingOrder);
        m_SortEntries[kBackEnd].key = MakeSpriteMaskSortKey(m_BackSortingLayer, m_BackSortingOrder);
    }
    else
    {
        m_SortEntries[kFrontEnd].key = 0xFFFFFFFFu;
        m_SortEntries[kBackEnd].key = 0u;
    }
    // A grouped mask's group orders its ends again.
    if ((m_SortEntries[kBackEnd].groupWord >> 12) != kSortingGroupNone || (m_SortEntries[kFrontEnd].groupWord >> 12) != kSortingGroupNone)
        NotifyRendererSortingChanged(*this);
}

void SpriteMask::SetSortingGroupID(uint32_t id, int element)
{
    uint32_t& word = m_SortEntries[Clamp(element)].groupWord;
    // Replaces the ID and keeps the order: ID 5 with order 7 gives 0x5007.
    word = (id << 12) | (word & 0xFFF);
}

void SpriteMask::SetSortingGroupOrder(uint32_t order, int element)
{
    uint32_t& word = m_SortEntries[Clamp(element)].groupWord;
    // Only the low 12 bits of the order are kept, so 4095 is the largest that fits.
    word = (word & ~0xFFFu) | (order & 0xFFF);
}

uint64_t SpriteMask::GetSortingKey(int element) const
{
    const SortEntry& entry = m_SortEntries[Clamp(element)];
    // The group word takes the upper half, so comparing two keys as numbers looks at the group
    // first and at the end's own key second.
    return uint64_t(entry.key) | (uint64_t(entry.groupWord) << 32);
}

void SpriteMask::SetSortingKey(uint64_t key, int element)
{
    SortEntry& entry = m_SortEntries[Clamp(element)];
    // The group word set here lasts, but the key holds only until UpdateSortEntries next computes
    // it from the range.
    entry.key = uint32_t(key);
    entry.groupWord = uint32_t(key >> 32);
}

AABB SpriteMask::GetSpriteBounds() const
{
    // Resolving the ID covers a mask whose link has not been made yet.
    const Sprite* sprite = m_LinkedSprite != nullptr ? m_LinkedSprite : ResolveSpriteInstanceID(m_Sprite);
    if (sprite == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return sprite->GetBounds(Vector2f(0, 0), false, false);
}

void SpriteMask::UpdateLocalBounds()
{
    SetLocalAABB(GetSpriteBounds());
    QueueBoundsUpdate();
}

void SpriteMask::UpdateMaterialProperties()
{
    // Resolves the ID instead of using the link, because OnLoaded and OnSpriteChanged call this
    // before RefreshSpriteLink. Without a sprite the sheet keeps its earlier values.
    Sprite* sprite = ResolveSpriteInstanceID(m_Sprite);
    if (sprite == nullptr)
        return;
    if (s_MainTexName == -1)
    {
        s_MainTexName = PropertyNameToID("_MainTex");
        s_CutoffName = PropertyNameToID("_Cutoff");
    }
    PropertySheet& sheet = GetWritablePropertySheet();
    sheet.SetTextureByName(s_MainTexName, sprite->GetRenderData().ResolveTexture());
    sheet.SetFloat(s_CutoffName, m_MaskAlphaCutoff);
}

void SpriteMask::ClearSpriteLink()
{
    // The stored ID stays, so a later RefreshSpriteLink can link again if it resolves to a sprite.
    m_LinkedSprite = nullptr;
    UpdateLocalBounds();
}

void SpriteMask::OnSpriteChanged()
{
    // The texture is set again even though the ID is the same, since the sprite's render data may
    // now resolve to another one.
    UpdateMaterialProperties();
    RefreshSpriteLink(true);
}

void SpriteMask::RefreshSpriteLink(bool updateBounds)
{
    Sprite* sprite = ResolveSpriteInstanceID(m_Sprite);
    // The second half catches a sprite that is still the same while the node is no longer in its
    // list; without it the mask would miss that sprite's notifications.
    if (sprite != m_LinkedSprite || (sprite != nullptr && !m_SpriteNode.IsLinked()))
    {
        // A mask has a single node, so it must leave the old sprite's list before it joins
        // another.
        m_SpriteNode.Unlink();
        m_LinkedSprite = sprite;
        if (sprite != nullptr)
            sprite->AddUser(m_SpriteNode);
    }
    // Runs even when the link did not change, because the sprite's own bounds may have.
    if (updateBounds)
        UpdateLocalBounds();
}

bool SpriteMask::FillEndNode(RenderNodeQueue& queue, const RenderNodeRequest& request, int entry)
{
    // AddAsRenderNode comes here without preparing the sprite, so buffers that are out of date are
    // refused here and not drawn.
    if (m_LinkedSprite == nullptr || request.allocator == nullptr || !m_LinkedSprite->AreGpuBuffersCurrent())
        return false;
    const SpriteRenderData& data = m_LinkedSprite->GetRenderData();
    if (data.GetMeshData() == nullptr || data.GetGpuBuffers() == nullptr)
        return false;
    void* memory = request.allocator->Allocate(sizeof(SpriteMaskNodeData));
    if (memory == nullptr)
        return false;
    SpriteMaskNodeData* record = new (memory) SpriteMaskNodeData();
    // Acquires one reference each to the mesh data and the buffers. Every check that can fail
    // comes before this line, so no early return can lose them.
    record->draw = MeshDrawData{data.AcquireMeshData(), nullptr, data.AcquireGpuBuffers(), nullptr, GetInstanceID(), nullptr, nullptr};
    record->isBackEnd = entry == kBackEnd;

    RenderNode& node = queue.GetNode(static_cast<uint32_t>(request.nodeIndex));
    // Has to run before the assignments below, which replace the renderer's general values with
    // those of this end.
    FillNodeFromRenderer(node, *this, request);
    node.DisableProbes();
    node.sortingKey = m_SortEntries[Clamp(entry)].key;
    node.sortingGroupWord = m_SortEntries[Clamp(entry)].groupWord;
    node.firstSubMesh = 0;
    node.subMeshCount = 1;
    node.userData = record;
    // Never batched: each end changes the stencil state around its own draw.
    node.flags = 0;
    node.callbacks.draw = DrawSpriteMaskNode;
    node.callbacks.drawBatched = nullptr;
    node.callbacks.cleanup = CleanupSpriteMaskNode;
    return true;
}

int32_t SpriteMask::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_LinkedSprite == nullptr)
        return -1;
    return FillEndNode(queue, request, kFrontEnd) ? request.nodeIndex : -1;
}

template<typename TransferFunction>
void SpriteMask::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    TransferSpriteReference(transfer, m_Sprite);
    // The remapping pass deals with object references only, and the sprite above is the one this
    // class adds.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_MaskAlphaCutoff, "m_MaskAlphaCutoff");
        transfer.Transfer(m_FrontSortingLayer, "m_FrontSortingLayer", kHideInEditorMask);
        transfer.Transfer(m_BackSortingLayer, "m_BackSortingLayer", kHideInEditorMask);
        transfer.Transfer(m_FrontSortingOrder, "m_FrontSortingOrder", kHideInEditorMask);
        transfer.Transfer(m_BackSortingOrder, "m_BackSortingOrder", kHideInEditorMask);
        transfer.Transfer(m_IsCustomRangeActive, "m_IsCustomRangeActive");
        // The float, four 16-bit values and the bool come to 13 bytes, so the stream is aligned
        // again for whatever follows.
        transfer.Align();
    }
}

// The template body is visible only in this source file, so each transfer type used with it needs
// an instantiation here.
template void SpriteMask::Transfer(StreamWriteTransfer& transfer);
template void SpriteMask::Transfer(StreamReadTransfer& transfer);
template void SpriteMask::Transfer(PPtrRemapTransfer& transfer);
template void SpriteMask::Transfer(TypeTreeBuildTransfer& transfer);
template void SpriteMask::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(SpriteMask)
