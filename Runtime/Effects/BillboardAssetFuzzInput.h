// Test support: the input form of the billboard and LOD group stored-form fuzzer and its seeds:
// byte 0 names what is read (bits 0-1: billboard asset, billboard renderer, LOD group), bit 2 the
// type-tree read (a tree blob follows) and bit 3 big-endian data; the rest is the data.
#pragma once

#include "Runtime/Effects/BillboardAsset.h"
#include "Runtime/Effects/BillboardDrawing.h"
#include "Runtime/Effects/BillboardRenderer.h"
#include "Runtime/Effects/LODGroup.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The first byte of an input is built from these values: the low two bits pick the kind and the
// other two are independent flags. 13 is 8 + 4 + 1, a renderer read through a type tree from
// big-endian data. Seeds already written to disk carry this byte, so changing a value changes what
// they mean.
enum : uint8_t
{
    kBillboardSeedAsset = 0,
    kBillboardSeedRenderer = 1,
    kBillboardSeedLODGroup = 2,
    // Two bits hold four values but only three kinds are named; a kind of 3 reaches the reader's
    // default case and is read as a LOD group, so no flag byte is rejected for its kind.
    kBillboardSeedKindMask = 3,
    kBillboardSeedTypeTree = 4,
    kBillboardSeedBigEndian = 8,
};

// One corpus entry: the seeds test uses the name as the file name when it writes the corpus out,
// and the bytes are a whole input with the flag byte first.
struct BillboardFuzzSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

namespace billboard_fuzz
{
template<class T>
inline T* Make()
{
    // The object is created under kMemBaseObject, so the caller owns it and must hand it to
    // KAVRI_DELETE with the same label.
    return KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject);
}

// The tree and the byte order matter only to the type-tree read. The stream read gets the bytes
// alone, which is why RunBillboardFuzzInput turns away big-endian input that has no tree.
template<class T>
inline void Read(T& object, const TypeTree& tree, bool typeTree, bool bigEndian, const std::vector<uint8_t>& bytes)
{
    if (typeTree)
        ReadWithTypeTree(object, tree, bytes, bigEndian ? kSwapEndianOption : 0u);
    else
        ReadWithStreamTransfer(object, bytes);
}

// A drawable card is written into an exact buffer with guard bytes; its indices stay below its vertices.
inline void WriteAndCheck(const BillboardData& data)
{
    // A block that is not drawable may have indices past its vertices, or no vertices, and the
    // index check below would not hold for it.
    if (!data.IsDrawable())
        return;
    const size_t v = data.vertices.size();
    const size_t i = data.indices.size();
    // Bounds the memory and time one input can cost. The vertices need no such limit, as a
    // drawable block has at most 65535.
    if (i > 1000000)
        return;
    // Each buffer has one element more than the card needs: with 4 vertices and 6 indices,
    // vertices[4] and indices[6] are the guards, and a write past the card's end changes them.
    std::vector<BillboardVertex> vertices(v + 1);
    std::vector<uint16_t> indices(i + 1, 0xA5A5);
    vertices[v].extra = 12345.0f;
    // The cast only satisfies the type of the instance's pointer; WriteBillboardInstance takes the
    // geometry from its data argument and does not use that pointer.
    const BillboardInstance instance{const_cast<BillboardData*>(&data), Vector3f(1, 2, 3), 1.0f, 1.0f, 0.5f, 0.0f};
    WriteBillboardInstance(data, instance, 0, indices.data(), vertices.data());
    if (vertices[v].extra != 12345.0f || indices[i] != 0xA5A5)
        abort();
    // The base vertex passed above is 0, so the written indices are the card's own and each must
    // stay below v.
    for (size_t k = 0; k < i; ++k)
        if (indices[k] >= v)
            abort();
}
} // namespace billboard_fuzz

// Reads one input and exercises what was read; aborts on a broken invariant.
inline void RunBillboardFuzzInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const uint8_t flags = data[0];
    const bool typeTree = (flags & kBillboardSeedTypeTree) != 0;
    const bool bigEndian = (flags & kBillboardSeedBigEndian) != 0;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    // The blob comes first and reading it moves the cursor on, so what remains up to the end is
    // the object's data. A blob that cannot be read ends the run.
    if (typeTree && !tree.ReadBlob(cursor, end, bigEndian))
        return;
    if (cursor == end || (!typeTree && bigEndian))
        return;
    const std::vector<uint8_t> bytes(cursor, end);
    switch (flags & kBillboardSeedKindMask)
    {
        case kBillboardSeedAsset:
        {
            BillboardAsset* asset = billboard_fuzz::Make<BillboardAsset>();
            billboard_fuzz::Read(*asset, tree, typeTree, bigEndian, bytes);
            billboard_fuzz::WriteAndCheck(asset->GetData());
            const AABB bounds = asset->GetBounds();
            (void)bounds;
            // Round trip: what was read is written out and read into a second asset, which must
            // agree on both counts and on whether it can be drawn.
            BillboardAsset* again = billboard_fuzz::Make<BillboardAsset>();
            ReadWithStreamTransfer(*again, WriteWithStreamTransfer(*asset));
            if (again->GetVertexCount() != asset->GetVertexCount() || again->GetIndexCount() != asset->GetIndexCount() ||
                again->GetData().IsDrawable() != asset->GetData().IsDrawable())
                abort();
            KAVRI_DELETE(again, kMemBaseObject);
            KAVRI_DELETE(asset, kMemBaseObject);
            break;
        }
        case kBillboardSeedRenderer:
        {
            BillboardRenderer* renderer = billboard_fuzz::Make<BillboardRenderer>();
            billboard_fuzz::Read(*renderer, tree, typeTree, bigEndian, bytes);
            renderer->CheckConsistency();
            renderer->UpdateTransformInfo(1);
            BillboardRenderer* again = billboard_fuzz::Make<BillboardRenderer>();
            ReadWithStreamTransfer(*again, WriteWithStreamTransfer(*renderer));
            if (again->GetBillboard() != renderer->GetBillboard())
                abort();
            KAVRI_DELETE(again, kMemBaseObject);
            KAVRI_DELETE(renderer, kMemBaseObject);
            break;
        }
        default:
        {
            LODGroup* group = billboard_fuzz::Make<LODGroup>();
            billboard_fuzz::Read(*group, tree, typeTree, bigEndian, bytes);
            group->CheckConsistency();
            // The number of levels comes from the input, so reading has to leave it within
            // kMaximumLODLevels whatever was stored.
            if (group->GetLODCount() > kMaximumLODLevels)
                abort();
            (void)group->CalculateLocalBounds();
            LODGroup* again = billboard_fuzz::Make<LODGroup>();
            ReadWithStreamTransfer(*again, WriteWithStreamTransfer(*group));
            if (again->GetLODCount() != group->GetLODCount())
                abort();
            KAVRI_DELETE(again, kMemBaseObject);
            KAVRI_DELETE(group, kMemBaseObject);
            break;
        }
    }
}

// Seeds written by our own transfers: each kind, stream and type tree, and big-endian type-tree data.
inline std::vector<BillboardFuzzSeed> MakeBillboardFuzzSeeds()
{
    std::vector<BillboardFuzzSeed> seeds;
    // Appends in the order the reader consumes: flag byte, tree blob if there is one, object data.
    auto add = [&](const std::string& name, uint8_t flags, const TypeTree* tree, const std::vector<uint8_t>& bytes) {
        BillboardFuzzSeed seed{name, {flags}};
        if (tree != nullptr)
        {
            dynamic_array<uint8_t> blob(kMemTempAlloc);
            // The blob gets the byte order of the data, because the reader applies the one
            // big-endian flag to both.
            tree->WriteBlob(blob, (flags & kBillboardSeedBigEndian) != 0);
            seed.bytes.insert(seed.bytes.end(), blob.begin(), blob.end());
        }
        seed.bytes.insert(seed.bytes.end(), bytes.begin(), bytes.end());
        seeds.push_back(seed);
    };
    // Makes three seeds of one object. The first two share the same bytes and differ only in the
    // tree; the last writes the object again with swapped byte order.
    auto both = [&](const std::string& name, uint8_t kind, Object& object) {
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(object);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(object, tree, 0);
        add(name + "-stream", kind, nullptr, bytes);
        add(name + "-typetree", kind | kBillboardSeedTypeTree, &tree, bytes);
        add(name + "-typetree-be", kind | kBillboardSeedTypeTree | kBillboardSeedBigEndian, &tree, WriteWithStreamTransfer(object, kSwapEndianOption));
    };
    {
        BillboardAsset* asset = billboard_fuzz::Make<BillboardAsset>();
        const Vector2f vertices[4] = {Vector2f(-0.5f, 0), Vector2f(0.5f, 0), Vector2f(0.5f, 1), Vector2f(-0.5f, 1)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        const Vector4f images[2] = {Vector4f(0, 0, 0.5f, 1), Vector4f(0.5f, 0, -0.5f, -1)};
        asset->SetVertices(vertices, 4);
        asset->SetIndices(indices, 6);
        asset->SetImageTexCoords(images, 2);
        asset->SetWidth(2.0f);
        asset->SetHeight(3.0f);
        both("asset", kBillboardSeedAsset, *asset);
        // An index past the card's vertices.
        const uint16_t outside[3] = {0, 1, 9};
        // Only the indices are replaced: the card still has 4 vertices, so index 9 makes it
        // undrawable. This seed covers the path where WriteAndCheck returns early and the round
        // trip must still agree.
        asset->SetIndices(outside, 3);
        add("asset-index-outside-stream", kBillboardSeedAsset, nullptr, WriteWithStreamTransfer(*asset));
        KAVRI_DELETE(asset, kMemBaseObject);
    }
    {
        BillboardRenderer* renderer = billboard_fuzz::Make<BillboardRenderer>();
        renderer->SetBillboard(77);
        both("renderer", kBillboardSeedRenderer, *renderer);
        KAVRI_DELETE(renderer, kMemBaseObject);
    }
    {
        LODGroup* group = billboard_fuzz::Make<LODGroup>();
        group->ScriptReset();
        group->SetFadeMode(kLODFadeModeCrossFade);
        group->GetLOD(0).renderers.push_back(LODRenderer{PPtr<Renderer>(55)});
        both("lodgroup", kBillboardSeedLODGroup, *group);
        KAVRI_DELETE(group, kMemBaseObject);
    }
    return seeds;
}
