// Fuzz entry for the sprite-shape generator: the four input arrays, the parameters, the ranges'
// sprite indices and the sprite and corner lists come from the bytes (SpriteShapeFuzzInput.h).
// NaN and infinite coordinates, huge detail, counts that disagree and indices outside the lists
// must neither crash nor write outside the mesh, and a refused call leaves the mesh alone.
#include "Modules/SpriteShape/SpriteShapeFuzzInput.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFuzzSupport.h"

#include <cstdlib>

namespace
{
constexpr int kPoolSize = 4;

struct Pool
{
    Texture2D* textures[kPoolSize + 1];
    int32_t sprites[kPoolSize];
    Mesh* mesh;
};

template<class T>
T* Produce()
{
    T* object;
    if constexpr (std::is_same_v<T, Texture2D>)
        object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    else
        object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(object);
    object->Reset();
    return object;
}

Pool& GetPool()
{
    static Pool* s_Pool = nullptr;
    if (s_Pool != nullptr)
        return *s_Pool;
    StartTextureFuzzing();
    s_Pool = new Pool();
    // Sprites with and without borders, wide and thin, one with a pivot at its bottom.
    static const int kSizes[kPoolSize][2] = {{32, 32}, {100, 16}, {4, 64}, {64, 8}};
    static const Vector4f kBorders[kPoolSize] = {Vector4f(0, 0, 0, 0), Vector4f(10, 4, 10, 4), Vector4f(1, 0, 1, 8), Vector4f(0, 2, 0, 0)};
    for (int i = 0; i <= kPoolSize; ++i)
    {
        s_Pool->textures[i] = Produce<Texture2D>();
        s_Pool->textures[i]->InitTexture(i < kPoolSize ? kSizes[i][0] : 64, i < kPoolSize ? kSizes[i][1] : 64, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2);
    }
    for (int i = 0; i < kPoolSize; ++i)
    {
        Sprite* sprite = Produce<Sprite>();
        sprite->Initialize(s_Pool->textures[i]->GetInstanceID(), Rectf(0, 0, float(kSizes[i][0]), float(kSizes[i][1])),
            Vector2f(0.5f, i == 3 ? 0.0f : 0.5f), 100.0f, kBorders[i]);
        s_Pool->sprites[i] = sprite->GetInstanceID();
    }
    s_Pool->mesh = Produce<Mesh>();
    return *s_Pool;
}

int32_t SpriteOfSlot(const Pool& pool, uint8_t slot)
{
    return slot < kPoolSize ? pool.sprites[slot] : int32_t(slot) * 7919 + 1;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Pool& pool = GetPool();
    SpriteShapeFuzzCall call = ReadSpriteShapeFuzzCall(data, size);
    call.params.fillTexture = call.withFill ? pool.textures[kPoolSize]->GetInstanceID() : 0;
    std::vector<int32_t> sprites, corners;
    for (uint8_t slot : call.spriteSlots)
        sprites.push_back(SpriteOfSlot(pool, slot));
    for (uint8_t slot : call.cornerSlots)
        corners.push_back(SpriteOfSlot(pool, slot));
    SpriteShapeUtility::Input input;
    input.params = call.params;
    input.points = call.points.data();
    input.pointCount = uint32_t(call.points.size());
    input.metaData = call.metaData.data();
    input.metaDataCount = uint32_t(call.metaData.size());
    input.ranges = call.ranges.data();
    input.rangeCount = uint32_t(call.ranges.size());
    input.sprites = sprites.data();
    input.spriteCount = uint32_t(sprites.size());
    input.corners = corners.data();
    input.cornerCount = uint32_t(corners.size());
    const uint32_t verticesBefore = pool.mesh->GetVertexCount();
    SpriteShapeUtility::Failure failure;
    dynamic_array<int32_t> buckets = SpriteShapeUtility::Generate(pool.mesh, input, failure);
    if (failure != SpriteShapeUtility::kNoFailure && pool.mesh->GetVertexCount() != verticesBefore)
        std::abort();
    if (pool.mesh->GetVertexCount() > kSpriteShapeMaxVertices || buckets.size() != pool.mesh->GetSubMeshCount())
    {
        if (!buckets.empty())
            std::abort();
    }
    return 0;
}
