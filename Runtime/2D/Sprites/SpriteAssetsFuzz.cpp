// Fuzz entry for the stored sprite assets: byte 0 picks the reader (bit 1: the stream reader, or
// the type-tree reader over the class's own tree) and the class (bit 0 and bits 2-4 above it:
// sprite, sprite renderer, atlas, sprite mask, sorting group, and a sprite stored in the first
// layout, read through that layout's tree); the rest is the stored object. A read sprite is then bounded, uploaded on the null device
// and laid out sliced and tiled. Damaged counts, ranges and sizes must neither crash nor read past
// the stored bytes.
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteOldLayoutTestSupport.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/2D/Sprites/SpriteTiledGeometry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Textures/TextureFuzzSupport.h"

#include <cstdint>
#include <cstring>

namespace
{
void ReadWithTree(Object& object, const TypeTree& tree, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    MemoryCacheReader cache(&bytes);
    TypeTreeReadTransfer transfer;
    CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, object.GetMemoryLabel());
    reader.Init(cache, 0, uint32_t(bytes.size()));
    if (transfer.BeginField("Base", TypeTreeTypeName(tree.Root()), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
    {
        object.VirtualTransfer(transfer);
        transfer.EndField();
    }
    reader.End();
}

void ReadWithOwnTree(Object& object, const uint8_t* data, size_t size)
{
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(object, tree, 0);
    ReadWithTree(object, tree, data, size);
}

// The first layout's tree, with the vertex record that still has its texture coordinate.
void ReadWithOldLayoutTree(Object& object, const uint8_t* data, size_t size)
{
    TypeTree tree(kMemTempAlloc);
    {
        OldSpriteLayout<1> layout;
        TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
        build.AddNode("Base", "Sprite", nullptr, 0);
        layout.Transfer(build);
        build.EndNode();
    }
    ReadWithTree(object, tree, data, size);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    StartTextureFuzzing();
    // The tiled layouts run as jobs.
    if (GetJobQueue() == nullptr)
        CreateJobQueue("Sprite Fuzz Jobs", "Sprite Fuzz Worker", 1);
    const bool typeTree = (data[0] & 2) != 0;
    const uint32_t kind = (data[0] & 1u) | ((uint32_t(data[0]) >> 2) << 1);
    const TypeRecord* const kinds[] = {&kTypeRecordSprite, &kTypeRecordSpriteRenderer, &kTypeRecordSpriteAtlas, &kTypeRecordSpriteMask,
        &kTypeRecordSortingGroup, &kTypeRecordSprite};
    if (kind >= sizeof(kinds) / sizeof(kinds[0]) || (kind == 5 && !typeTree))
        return 0;
    const TypeRecord* type = kinds[kind];
    Object* object = ProduceObject(&kTypeRecordObject, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    if (kind == 5)
        ReadWithOldLayoutTree(*object, data + 1, size - 1);
    else if (typeTree)
        ReadWithOwnTree(*object, data + 1, size - 1);
    else
        ReadFuzzedObject(*object, data + 1, size - 1);
    if (kind == 2)
    {
        // The lookups walk what was read: names longer than the sprites, any key.
        SpriteAtlas& atlas = *static_cast<SpriteAtlas*>(object);
        dynamic_array<PPtr<Sprite>> found(kMemTempAlloc);
        for (const EngineString& name : atlas.m_PackedSpriteNamesToIndex)
            atlas.GetPackedSpritesByName(found, name, false);
        for (const auto& entry : atlas.m_RenderDataMap)
            (void)atlas.m_RenderDataMap.Find(entry.key);
    }
    if (kind == 0 || kind == 5)
    {
        Sprite& sprite = *static_cast<Sprite*>(object);
        sprite.GetBounds(Vector2f(0, 0), true, false);
        sprite.GetRenderData().UploadGpuBuffers();
        // Small sizes only: the layout must cope with whatever border and scale were read.
        for (int mode : {1, 2})
        {
            SharedMeshData* mesh = KAVRI_NEW(SharedMeshData, kMemSprites)(kMemSprites);
            mesh->refCount.fetch_add(1);
            JobFence fence;
            GenerateSpriteTiledRenderData(fence, mesh, Vector2f(3, 2), mode, mode == 2, 0.5f, sprite);
            WaitForJobFence(fence);
            ReleaseSharedMeshData(mesh);
        }
    }
    object->CleanupBeforeDestroy();
    DeleteObject(object);
    return 0;
}
