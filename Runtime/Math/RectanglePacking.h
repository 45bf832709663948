// Rectangle packing for texture atlases: a tree of rectangles that each split in two, with the
// padding, block alignment and atlas-edge rules of the atlas builders, and the packer that places
// sizes into as many fixed-size atlases as they need.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

enum PackNodeEdgeFlags : uint32_t
{
    kPackNodeTouchesLeft = 1,
    kPackNodeTouchesRight = 2,
    kPackNodeTouchesBottom = 4,
    kPackNodeTouchesTop = 8,
    kPackNodeTouchesAll = 15,
};

// The root belongs to the caller; the children below it are the tree's and go with
// DestroyChildren or Reset, which every packing call runs before it returns.
struct PackNode
{
    PackNode* child[2] = {nullptr, nullptr};
    Rectf rect = Rectf(0, 0, 0, 0);
    bool used = false;
    uint32_t edgeFlags = 0;

    PackNode() = default;
    PackNode(float width, float height) : rect(0, 0, width, height), edgeFlags(kPackNodeTouchesAll) {}
    PackNode(const PackNode&) = delete;
    PackNode& operator=(const PackNode&) = delete;
    ~PackNode() { DestroyChildren(); }

    bool IsLeaf() const { return child[0] == nullptr; }

    // The leaf that now holds a width x height rectangle, or null when it fits nowhere in this
    // subtree. With allowShrink a rectangle wider or taller than the whole atlas is scaled down to
    // it, keeping its aspect, and the reduced size is written back. A size that is negative or not
    // finite fits nowhere.
    PackNode* Insert(float& width, float& height, float paddingX, float paddingY, bool alignTo4, bool allowShrink);
    void DestroyChildren();
    // An empty leaf with no edge flags again; the rectangle stays.
    void Reset();
};

// Places every size into atlases of atlasWidth x atlasHeight, opening another atlas whenever none
// so far has room, in input order; positions and atlas indices come back per size, and a size that
// only fitted by shrinking comes back reduced. False for a negative padding or atlas size, a size
// that is negative or not finite, a size that an empty atlas cannot take, or when *cancel (may be
// null) becomes non-zero; the outputs are then not to be read.
bool PackRectsIntoAtlases(dynamic_array<Vector2f>& sizes, float atlasWidth, float atlasHeight, float padding,
    dynamic_array<Vector2f>& outPositions, dynamic_array<int32_t>& outAtlasIndices, int32_t& outAtlasCount,
    const uint8_t* cancel);
