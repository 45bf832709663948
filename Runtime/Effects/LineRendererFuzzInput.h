// Test support: the input form of the ribbon stored-form fuzzer and its seeds: byte 0 names what is read (bits
// 0-1: line renderer, trail renderer, or a bare parameter record with its curve and gradient),
// bit 2 the type-tree read (a tree blob follows) and bit 3 big-endian data; the rest is the data.
#pragma once

#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Effects/LineGeometryJobs.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Testing/TransferBytes.h"

#include <cstdlib>
#include <cstring>

#include <cstdint>
#include <string>
#include <vector>

// Turns one byte string into a line renderer, a trail renderer or a bare parameter record and puts
// what was read through its own operations, aborting when a checked rule is broken.
// RunRibbonFuzzInput is the entry: the flag byte picks the kind and the reader, an optional type
// tree blob comes next, and the remaining bytes are the stored object. Input that cannot be used
// ends the run quietly. MakeRibbonFuzzSeeds writes inputs of the same form, so a changed flag or
// order must be changed in both functions.
enum : uint8_t
{
    kRibbonSeedLine = 0,
    kRibbonSeedTrail = 1,
    kRibbonSeedParameters = 2,
    kRibbonSeedKindMask = 3,
    kRibbonSeedTypeTree = 4,
    kRibbonSeedBigEndian = 8,
};

// Gives the bare record a root with a named field, which the transfer helpers need to read or
// write it. The holder owns the one reference from Create and releases it at the end; a copied
// holder would release the same reference twice, so copy construction is deleted.
struct RibbonParametersHolder
{
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    RibbonParametersHolder() = default;
    RibbonParametersHolder(const RibbonParametersHolder&) = delete;
    ~RibbonParametersHolder() { parameters->Release(); }
    static const char* GetTypeString() { return "RibbonHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(*parameters, "m_Parameters");
    }
};

struct RibbonFuzzSeed
{
    std::string name;
    // The complete input as RunRibbonFuzzInput takes it: flag byte, tree blob if the flags ask for
    // one, then the object data.
    std::vector<uint8_t> bytes;
};


namespace ribbon_fuzz
{
// The label is used twice, for the allocation and as the constructor's argument. The caller owns
// the object and gives it back with KAVRI_DELETE under the same label.
template<class T>
inline T* MakeRibbonObject()
{
    return KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject);
}

// Builds the ribbon into a buffer with guard bytes after the exact count.
inline void BuildAndCheck(const LineParameters& parameters, const Vector3f* points, uint32_t count, bool loop)
{
    // Returns before points is touched, so an empty line may come with any pointer. The upper
    // limit bounds the work one input can cause.
    if (count < 2 || count > 4096)
        return;
    const uint32_t vertices = GetLineRendererVertexCount(count, parameters, loop);
    const size_t stride = GetLineVertexStride(parameters);
    // The point limit alone does not bound the output, because the vertex count also depends on
    // the parameters and the loop flag. This test has to come before the allocation below.
    if (vertices > 200000)
        return;
    std::vector<uint8_t> memory(size_t(vertices) * stride + 16, 0xA5);
    uint8_t* cursor = memory.data();
    // A closed line is counted with its plain point count but built with one more: 4 looped points
    // give 4 to GetLineRendererVertexCount and 5 to the builder. The cursor must then stand
    // exactly at vertices * stride, neither short nor past.
    BuildLineVertices(cursor, parameters, Matrix4x4f::identity, Matrix4x4f::identity, points, loop ? count + 1 : count, loop);
    if (cursor != memory.data() + size_t(vertices) * stride)
        abort();
    // The cursor can end in the right place although something was written beyond it, so the 16
    // guard bytes are compared as well.
    for (size_t i = memory.size() - 16; i < memory.size(); ++i)
        if (memory[i] != 0xA5)
            abort();
}

// The cursor goes by reference because the caller takes the object data from wherever it stands
// after the blob.
inline bool ReadTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool bigEndian)
{
    return tree.ReadBlob(cursor, end, bigEndian);
}
} // namespace ribbon_fuzz

// Reads one input and exercises what was read (consistency, vertex building into an exact
// buffer, bounds, write and read back); aborts on a broken invariant.
inline void RunRibbonFuzzInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const uint8_t flags = data[0];
    const bool typeTree = (flags & kRibbonSeedTypeTree) != 0;
    const bool bigEndian = (flags & kRibbonSeedBigEndian) != 0;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    // The blob is read in the same byte order as the data, as one flag covers both.
    if (typeTree && !ribbon_fuzz::ReadTree(tree, cursor, end, bigEndian))
        return;
    // An empty read leaves the reader's block null.
    if (cursor == end)
        return;
    const std::vector<uint8_t> bytes(cursor, end);
    // Objects stream only in the native order; big-endian data goes through its type tree.
    if (!typeTree && bigEndian)
        return;
    // The mask lets four values through; 2 and 3 both take the default branch and read a parameter
    // record.
    switch (flags & kRibbonSeedKindMask)
    {
        case kRibbonSeedLine:
        {
            LineRenderer* line = ribbon_fuzz::MakeRibbonObject<LineRenderer>();
            if (typeTree)
                ReadWithTypeTree(*line, tree, bytes, bigEndian ? kSwapEndianOption : 0u);
            else
                ReadWithStreamTransfer(*line, bytes);
            // Comes before the building, so that counting and building work on the values this
            // call leaves and not on the raw input.
            line->CheckConsistency();
            ribbon_fuzz::BuildAndCheck(line->GetParameters(), line->GetPositionData(), uint32_t(line->GetPositionCount()), line->GetLoop());
            line->UpdateTransformInfo(1);
            // Whichever way the first read went, the object is written and read back through the
            // native stream, so input from a type tree also tests the stream form.
            const std::vector<uint8_t> written = WriteWithStreamTransfer(*line);
            LineRenderer* again = ribbon_fuzz::MakeRibbonObject<LineRenderer>();
            ReadWithStreamTransfer(*again, written);
            // Only the count and the flag are compared. Point values come from arbitrary bytes and
            // may be NaN, which is unequal even to itself.
            if (again->GetPositionCount() != line->GetPositionCount() || again->GetLoop() != line->GetLoop())
                abort();
            KAVRI_DELETE(again, kMemBaseObject);
            KAVRI_DELETE(line, kMemBaseObject);
            break;
        }
        case kRibbonSeedTrail:
        {
            TrailRenderer* trail = ribbon_fuzz::MakeRibbonObject<TrailRenderer>();
            if (typeTree)
                ReadWithTypeTree(*trail, tree, bytes, bigEndian ? kSwapEndianOption : 0u);
            else
                ReadWithStreamTransfer(*trail, bytes);
            trail->CheckConsistency();
            // Written as a negated comparison so that NaN aborts too; a plain test for less than
            // zero would let it pass.
            if (!(trail->GetParameters().widthMultiplier >= 0.0f))
                abort();
            // Eight positions in a zigzag, (0,0), (1,1), (2,0), (3,1) and so on, so that each one
            // differs from the one before.
            for (int i = 0; i < 8; ++i)
                trail->RecordMove(Vector3f(float(i), float(i & 1), 0.0f));
            trail->RemoveExpiredPoints(false);
            const std::vector<uint8_t> written = WriteWithStreamTransfer(*trail);
            TrailRenderer* again = ribbon_fuzz::MakeRibbonObject<TrailRenderer>();
            ReadWithStreamTransfer(*again, written);
            KAVRI_DELETE(again, kMemBaseObject);
            KAVRI_DELETE(trail, kMemBaseObject);
            break;
        }
        default:
        {
            RibbonParametersHolder holder;
            if (typeTree)
                ReadThroughTypeTree(holder, tree, "Base", bytes, bigEndian ? kSwapEndianOption : 0u);
            else
                ReadThroughTransfer(holder, bytes);
            LineParameters& p = *holder.parameters;
            // Stands before CheckConsistency on purpose: the reading itself must keep the key
            // counts within the slots, without help from a later repair.
            if (p.colorGradient.m_NumColorKeys > Gradient::kMaxKeys || p.colorGradient.m_NumAlphaKeys > Gradient::kMaxKeys)
                abort();
            p.CheckConsistency();
            const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(2, 1, 0)};
            ribbon_fuzz::BuildAndCheck(p, points, 4, false);
            ribbon_fuzz::BuildAndCheck(p, points, 4, true);
            break;
        }
    }
}

// Seeds written by our own transfers: each kind, stream and type tree, both byte orders.
inline std::vector<RibbonFuzzSeed> MakeRibbonFuzzSeeds()
{
    std::vector<RibbonFuzzSeed> seeds;
    // Puts one input together in the order the reader takes it apart. The blob's byte order
    // follows the big-endian flag, so the flags must describe the bytes handed in.
    auto add = [&](const std::string& name, uint8_t flags, const TypeTree* tree, const std::vector<uint8_t>& bytes) {
        RibbonFuzzSeed seed{name, {flags}};
        if (tree != nullptr)
        {
            dynamic_array<uint8_t> blob(kMemTempAlloc);
            tree->WriteBlob(blob, (flags & kRibbonSeedBigEndian) != 0);
            seed.bytes.insert(seed.bytes.end(), blob.begin(), blob.end());
        }
        seed.bytes.insert(seed.bytes.end(), bytes.begin(), bytes.end());
        seeds.push_back(seed);
    };
    {
        LineRenderer* line = ribbon_fuzz::MakeRibbonObject<LineRenderer>();
        line->Reset();
        line->SetPositionCount(4);
        const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 2, 0), Vector3f(3, 2, 1)};
        line->SetPositions(points, 4);
        line->SetLoop(true);
        LineParameters& p = line->GetWritableParameters();
        p.numCornerVertices = 3;
        p.numCapVertices = 4;
        p.textureMode = kLineTextureTileByLength;
        p.widthCurve.AddKey(Keyframe(1.0f, 0.25f, 0.0f, 0.0f));
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*line);
        TypeTree tree(kMemTypeTree);
        // Generated from the same unchanged object as the bytes, so the tree describes exactly
        // their layout and both seeds can share them.
        GenerateTypeTree(*line, tree, 0);
        add("line-stream", kRibbonSeedLine, nullptr, bytes);
        add("line-typetree", kRibbonSeedLine | kRibbonSeedTypeTree, &tree, bytes);
        KAVRI_DELETE(line, kMemBaseObject);
    }
    {
        TrailRenderer* trail = ribbon_fuzz::MakeRibbonObject<TrailRenderer>();
        trail->Reset();
        trail->SetAutodestruct(true);
        trail->GetWritableParameters().generateLightingData = true;
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*trail);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*trail, tree, 0);
        add("trail-stream", kRibbonSeedTrail, nullptr, bytes);
        add("trail-typetree", kRibbonSeedTrail | kRibbonSeedTypeTree, &tree, bytes);
        KAVRI_DELETE(trail, kMemBaseObject);
    }
    {
        RibbonParametersHolder holder;
        holder.parameters->numCornerVertices = 2;
        const GradientColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
        holder.parameters->colorGradient.SetColorKeys(colors, 3);
        const std::vector<uint8_t> bytes = WriteThroughTransfer(holder);
        TypeTree tree(kMemTypeTree);
        BuildTypeTreeOf(tree, holder, "Base");
        add("parameters-stream", kRibbonSeedParameters, nullptr, bytes);
        add("parameters-typetree", kRibbonSeedParameters | kRibbonSeedTypeTree, &tree, bytes);
        // The tree names fields and not their byte order, so the same one serves the swapped
        // bytes. There is no big-endian seed without a tree, since the reader returns at once on
        // that combination.
        const std::vector<uint8_t> swapped = WriteThroughTransfer<StreamWriteTransferSwapped>(holder);
        add("parameters-typetree-be", kRibbonSeedParameters | kRibbonSeedTypeTree | kRibbonSeedBigEndian, &tree, swapped);
        // A count of colour keys far past the eight slots.
        std::vector<uint8_t> hostile = bytes;
        // Changes a copy, so the seeds already added keep their bytes; the size test keeps the
        // index inside the data.
        if (hostile.size() > 8)
            hostile[hostile.size() - 3] = 200;
        add("parameters-stream-hostile-key-count", kRibbonSeedParameters, nullptr, hostile);
    }
    return seeds;
}
