// TilemapRenderer: the component, its messages and its chunk arithmetic.
#include "Modules/Tilemap/TilemapRenderer.h"

#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
Object* ProduceTilemapRenderer(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(TilemapRenderer), 16);
    return memory != nullptr ? new (memory) TilemapRenderer(label) : nullptr;
}

const bool s_TilemapRendererFunctions = SetEngineClassFunctions(kTypeRecordTilemapRenderer, ProduceTilemapRenderer, sizeof(TilemapRenderer),
    TilemapRenderer::InitializeClass, nullptr, TilemapRenderer::CleanupClass);

int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    return time != nullptr ? int32_t(time->GetRenderedFrameCount()) : 0;
}

void HandleTilemapChanged(Object* receiver, int, MessageData* data)
{
    static_cast<TilemapRenderer*>(receiver)->OnTilemapChanged(data != nullptr ? int32_t(data->data) : 0);
}

void HandleDidAddComponent(Object* receiver, int, MessageData* data)
{
    static_cast<TilemapRenderer*>(receiver)->OnDidAddComponent(data != nullptr ? reinterpret_cast<Component*>(data->data) : nullptr);
}

void HandleDidRemoveComponent(Object* receiver, int, MessageData* data)
{
    static_cast<TilemapRenderer*>(receiver)->OnDidRemoveComponent(data != nullptr ? reinterpret_cast<Component*>(data->data) : nullptr);
}

int32_t ClampChunkSide(int32_t side) { return side < 1 ? 1 : side; }
}

uint32_t HashTilemapChunkKey(const TilemapChunkKey& key)
{
    uint32_t h = uint32_t(key.x) * 4097u + 0x7ED55D16u;
    h = (h ^ 0xC761C23Cu ^ uint32_t(key.y)) ^ (h >> 19);
    h = h * 33u;
    h = ((h + 0x165667B1u) << 9) ^ (h - 0x160733E3u);
    return h;
}

int32_t TilemapChunkCoordinate(float cell, int32_t chunkSize)
{
    const float chunk = std::floor(cell / float(ClampChunkSide(chunkSize)));
    if (!(chunk >= -2147483648.0f && chunk < 2147483648.0f))
        return chunk > 0.0f ? INT32_MAX : INT32_MIN;
    return int32_t(chunk);
}

TilemapChunkRange TilemapBoundsChunkRange(const int3_storage& origin, const int3_storage& size, const int3_storage& chunkSize)
{
    TilemapChunkRange range;
    range.min = TilemapChunkKey{TilemapChunkCoordinate(float(origin.x), chunkSize.x), TilemapChunkCoordinate(float(origin.y), chunkSize.y)};
    range.max = TilemapChunkKey{TilemapChunkCoordinate(float(int64_t(origin.x) + size.x), chunkSize.x),
        TilemapChunkCoordinate(float(int64_t(origin.y) + size.y), chunkSize.y)};
    return range;
}

IMPLEMENT_OBJECT_SERIALIZE(TilemapRenderer)

const TypeRecord* TilemapRenderer::GetTypeRecord() { return &kTypeRecordTilemapRenderer; }

void TilemapRenderer::InitializeClass()
{
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->RegisterRendererType(kRendererTypeTilemap, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor, DestroyRendererUpdateData);
    if (MessageHandlers* table = GetMessageHandlers())
    {
        table->RegisterMessageHandler(&kTypeRecordTilemapRenderer, kTilemapChanged, HandleTilemapChanged, &kTypeRecordInt);
        table->RegisterMessageHandler(&kTypeRecordTilemapRenderer, kDidAddComponent, HandleDidAddComponent, &kTypeRecordComponent);
        table->RegisterMessageHandler(&kTypeRecordTilemapRenderer, kDidRemoveComponent, HandleDidRemoveComponent, &kTypeRecordComponent);
    }
}

void TilemapRenderer::CleanupClass() {}

TilemapRenderer::TilemapRenderer(MemLabel label)
    : Renderer(label, kRendererTypeTilemap), m_ChunkSize{32, 32, 32}, m_MaxChunkCount(16), m_MaxFrameAge(16), m_SortOrder(kTilemapSortBottomLeft),
      m_MaskInteraction(0), m_Tilemap(nullptr), m_LastChangeFrame(0)
{
    (void)s_TilemapRendererFunctions;
    SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
}

TilemapRenderer::~TilemapRenderer() = default;

void TilemapRenderer::OnLoaded()
{
    Renderer::OnLoaded();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
        m_Tilemap = static_cast<Tilemap*>(gameObject->GetComponentOfType(&kTypeRecordTilemap));
    UpdateLocalBounds();
}

void TilemapRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    m_ChunkSize = int3_storage{ClampChunkSide(m_ChunkSize.x), ClampChunkSide(m_ChunkSize.y), ClampChunkSide(m_ChunkSize.z)};
}

void TilemapRenderer::ScriptReset()
{
    Renderer::ScriptReset();
    m_ChunkSize = int3_storage{32, 32, 32};
    m_MaxChunkCount = 16;
    m_MaxFrameAge = 16;
    m_LastChangeFrame = 0;
    m_MaskInteraction = 0;
}

int32_t TilemapRenderer::AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) { return -1; }

void TilemapRenderer::SetChunkSize(const int3_storage& size)
{
    const int3_storage clamped{ClampChunkSide(size.x), ClampChunkSide(size.y), ClampChunkSide(size.z)};
    if (clamped == m_ChunkSize)
        return;
    m_ChunkSize = clamped;
    InvalidateAllChunks();
}

void TilemapRenderer::SetSortOrder(int32_t order)
{
    if (order == m_SortOrder)
        return;
    m_SortOrder = order;
    InvalidateAllChunks();
}

void TilemapRenderer::SetMaskInteraction(int32_t interaction)
{
    m_MaskInteraction = uint32_t(interaction) <= 2u ? interaction : 0;
}

void TilemapRenderer::InvalidateAllChunks() { m_LastChangeFrame = CurrentFrame(); }

void TilemapRenderer::UpdateLocalBounds()
{
    if (m_Tilemap != nullptr)
        SetLocalAABB(m_Tilemap->GetLocalBounds());
}

void TilemapRenderer::OnTilemapChanged(int32_t value)
{
    if ((value & (kTilemapBoundsChanged | kTilemapLayoutChanged)) != 0)
    {
        UpdateLocalBounds();
        QueueBoundsUpdate();
        InvalidateAllChunks();
    }
    else if ((value & kTilemapColorChanged) != 0)
        InvalidateAllChunks();
}

void TilemapRenderer::OnDidAddComponent(Component* component)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (component != nullptr && gameObject != nullptr && gameObject->IsActive() && component->Is<Tilemap>())
        m_Tilemap = static_cast<Tilemap*>(component);
}

void TilemapRenderer::OnDidRemoveComponent(Component* component)
{
    if (component != nullptr && component == m_Tilemap)
    {
        m_Tilemap = nullptr;
        InvalidateAllChunks();
    }
}
