// Test helper: the first stored layout of a sprite (its render data kept vertex and index lists of
// their own, and the vertex record a texture coordinate until its version 2), as old data has it.
// Used by the conversion's tests and the sprite assets fuzzer.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

// The first stored layout of a sprite's render data: vertex and index lists of their own. The
// vertex record kept a texture coordinate until its version 2.
template<int Version>
struct OldSpriteVertexLayout
{
    Vector3f pos = Vector3f(0, 0, 0);
    Vector2f uv = Vector2f(0, 0);
    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(Version);
        transfer.Transfer(pos, "pos");
        if constexpr (Version == 1)
            transfer.Transfer(uv, "uv");
    }
};

template<int VertexVersion>
struct OldSpriteRenderDataLayout
{
    dynamic_array<OldSpriteVertexLayout<VertexVersion>> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    Rectf textureRect = Rectf(2, 3, 16, 8);
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        transfer.Transfer(textureRect, "textureRect");
    }
};

template<int VertexVersion>
struct OldSpriteLayout
{
    EngineString name{kMemTempAlloc};
    OldSpriteRenderDataLayout<VertexVersion> rd;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(rd, "m_RD");
    }
};
