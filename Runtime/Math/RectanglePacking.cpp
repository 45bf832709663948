// The split tree of the atlas packers and the multi-atlas packer over it.
#include "Runtime/Math/RectanglePacking.h"

#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Children come from the general heap one at a time, as the tree grows.
constexpr MemLabel kPackNodeLabel = kMemNewDelete;

PackNode* NewPackNode(float x, float y, float width, float height, uint32_t edgeFlags)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kPackNodeLabel, sizeof(PackNode), alignof(PackNode));
    if (memory == nullptr)
        return nullptr;
    PackNode* node = new (memory) PackNode();
    node->rect = Rectf(x, y, width, height);
    node->edgeFlags = edgeFlags;
    return node;
}

bool IsPackableSize(float width, float height)
{
    return std::isfinite(width) && std::isfinite(height) && width >= 0.0f && height >= 0.0f;
}

// The cut position of a split: with alignment the integer part rounded up to a multiple of 4.
float CutAt(float size, float padding, bool alignTo4)
{
    const float cut = size + padding;
    if (!alignTo4)
        return cut;
    const int64_t whole = static_cast<int64_t>(cut);
    return static_cast<float>((whole + 3) & ~int64_t(3));
}
}

PackNode* PackNode::Insert(float& width, float& height, float paddingX, float paddingY, bool alignTo4, bool allowShrink)
{
    // A size that is not a number would pass every fit test and split the same leaf forever.
    if (!IsPackableSize(width, height) || !std::isfinite(paddingX) || !std::isfinite(paddingY))
        return nullptr;

    PackNode* node = this;
    while (true)
    {
        if (!node->IsLeaf())
        {
            if (PackNode* found = node->child[0]->Insert(width, height, paddingX, paddingY, alignTo4, allowShrink))
                return found;
            return node->child[1]->Insert(width, height, paddingX, paddingY, alignTo4, allowShrink);
        }
        if (node->used)
            return nullptr;

        const Rectf& leaf = node->rect;
        if (allowShrink)
        {
            float scaleX = 1.0f;
            float scaleY = 1.0f;
            if ((node->edgeFlags & (kPackNodeTouchesLeft | kPackNodeTouchesRight)) == (kPackNodeTouchesLeft | kPackNodeTouchesRight) && width > leaf.width)
                scaleX = leaf.width / width;
            if ((node->edgeFlags & (kPackNodeTouchesBottom | kPackNodeTouchesTop)) == (kPackNodeTouchesBottom | kPackNodeTouchesTop) && height > leaf.height)
                scaleY = leaf.height / height;
            const float scale = std::min(scaleX, scaleY);
            width *= scale;
            height *= scale;
        }

        // Half a pixel of tolerance; at the atlas's right and top sides the padding may be given up.
        if (width > leaf.width - paddingX + 0.5f)
        {
            if ((node->edgeFlags & kPackNodeTouchesRight) == 0 || leaf.width < width)
                return nullptr;
            paddingX = leaf.width - width;
        }
        if (height > leaf.height - paddingY + 0.5f)
        {
            if ((node->edgeFlags & kPackNodeTouchesTop) == 0 || leaf.height < height)
                return nullptr;
            paddingY = leaf.height - height;
        }

        const float dw = leaf.width - width;
        const float dh = leaf.height - height;
        if (dw <= std::max(2.0f * paddingX, 1e-5f) && dh <= std::max(2.0f * paddingY, 1e-5f))
        {
            node->used = true;
            return node;
        }
        if (alignTo4 && dw < 4.0f && dh < 4.0f)
        {
            node->used = true;
            return node;
        }

        // Cut across the larger leftover. A cut at or beyond the leaf's side would give a first
        // child as large as the leaf (or reaching out of it), split again the same way for ever:
        // then cut the other way, and when neither cut is inside the leaf, the leaf is taken.
        bool cutWidth = dw > dh;
        float cut = cutWidth ? CutAt(width, paddingX, alignTo4) : CutAt(height, paddingY, alignTo4);
        if (!(cut < (cutWidth ? leaf.width : leaf.height)))
        {
            cutWidth = !cutWidth;
            cut = cutWidth ? CutAt(width, paddingX, alignTo4) : CutAt(height, paddingY, alignTo4);
            if (!(cut < (cutWidth ? leaf.width : leaf.height)))
            {
                node->used = true;
                return node;
            }
        }
        const uint32_t flags = node->edgeFlags;
        if (cutWidth)
        {
            const uint32_t shared = flags & (kPackNodeTouchesBottom | kPackNodeTouchesTop);
            node->child[0] = NewPackNode(leaf.x, leaf.y, cut, leaf.height, shared | (flags & kPackNodeTouchesLeft));
            node->child[1] = NewPackNode(leaf.x + cut, leaf.y, leaf.width - cut, leaf.height, shared | (flags & kPackNodeTouchesRight));
        }
        else
        {
            const uint32_t shared = flags & (kPackNodeTouchesLeft | kPackNodeTouchesRight);
            node->child[0] = NewPackNode(leaf.x, leaf.y, leaf.width, cut, shared | (flags & kPackNodeTouchesBottom));
            node->child[1] = NewPackNode(leaf.x, leaf.y + cut, leaf.width, leaf.height - cut, shared | (flags & kPackNodeTouchesTop));
        }
        if (node->child[0] == nullptr || node->child[1] == nullptr)
        {
            node->DestroyChildren();
            return nullptr;
        }
        // The rectangle fits the first child by construction.
        node = node->child[0];
    }
}

void PackNode::DestroyChildren()
{
    for (PackNode*& c : child)
    {
        if (c == nullptr)
            continue;
        c->~PackNode();
        KAVRI_FREE(kPackNodeLabel, c);
        c = nullptr;
    }
}

void PackNode::Reset()
{
    DestroyChildren();
    used = false;
    edgeFlags = 0;
}

bool PackRectsIntoAtlases(dynamic_array<Vector2f>& sizes, float atlasWidth, float atlasHeight, float padding,
    dynamic_array<Vector2f>& outPositions, dynamic_array<int32_t>& outAtlasIndices, int32_t& outAtlasCount,
    const uint8_t* cancel)
{
    outAtlasCount = 0;
    if (!(padding >= 0.0f) || !(atlasWidth >= 0.0f) || !(atlasHeight >= 0.0f) || !std::isfinite(padding) ||
        !std::isfinite(atlasWidth) || !std::isfinite(atlasHeight))
        return false;
    if (sizes.empty())
        return true;
    // Sizes come from scripts: one that is not a size would fail every atlas, and so open atlases
    // without end.
    for (const Vector2f& size : sizes)
    {
        if (!IsPackableSize(size.x, size.y))
            return false;
    }

    outPositions.resize_uninitialized(sizes.size());
    outAtlasIndices.resize_uninitialized(sizes.size());

    // Roots own their subtrees; the array's elements are destroyed with it.
    dynamic_array<PackNode*> roots(kMemDynamicArray);
    auto freeAll = [&roots]() {
        for (PackNode* root : roots)
        {
            root->~PackNode();
            KAVRI_FREE(kPackNodeLabel, root);
        }
        roots.clear();
    };

    for (size_t i = 0; i < sizes.size(); ++i)
    {
        for (size_t atlas = 0;; ++atlas)
        {
            if (cancel != nullptr && *cancel != 0)
            {
                freeAll();
                return false;
            }
            const bool fresh = atlas == roots.size();
            if (fresh)
            {
                PackNode* root = NewPackNode(0, 0, atlasWidth, atlasHeight, kPackNodeTouchesAll);
                if (root == nullptr)
                {
                    freeAll();
                    return false;
                }
                roots.push_back(root);
            }
            if (PackNode* leaf = roots[atlas]->Insert(sizes[i].x, sizes[i].y, padding, padding, false, true))
            {
                outPositions[i] = Vector2f(leaf->rect.x, leaf->rect.y);
                outAtlasIndices[i] = static_cast<int32_t>(atlas);
                break;
            }
            // An empty atlas that cannot take the size never will: another would be opened for
            // it without end.
            if (fresh)
            {
                freeAll();
                return false;
            }
        }
    }
    outAtlasCount = static_cast<int32_t>(roots.size());
    freeAll();
    return true;
}
