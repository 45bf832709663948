/*
 * Turns billboard instances into triangles in the device's dynamic geometry buffer and draws them,
 * one chunk per batch of cards that share a BillboardData block. A lone render node is written
 * directly on the calling thread; several nodes are gathered into a list, ordered into batches and
 * written by geometry jobs. Those jobs can outlive the call that scheduled them, so each one holds
 * a reference on its block and on the shared instance list and gives both up when it has run.
 * Vertices carry the instance's position, scale and yaw, so drawing uses an identity world matrix
 * and the asset's values go to the device as shader properties.
 */
#include "Runtime/Effects/BillboardDrawing.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/BillboardAsset.h"
#include "Runtime/Effects/BillboardCameraParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/GeometryJobBlock.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstring>
#include <new>

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;

const FastPropertyName& InfoName()
{
    static const FastPropertyName s_Name("kavri_BillboardInfo");
    return s_Name;
}
const FastPropertyName& SizeName()
{
    static const FastPropertyName s_Name("kavri_BillboardSize");
    return s_Name;
}
const FastPropertyName& ImageTexCoordsName()
{
    static const FastPropertyName s_Name("kavri_BillboardImageTexCoords");
    return s_Name;
}

// Filled by the first GetBillboardVertexFormat call that finds a registry, then read without the
// lock.
std::atomic<VertexFormat*> s_Format{nullptr};
Mutex s_FormatMutex;

// The instances of one draw, shared by every job of its batches.
struct BillboardInstanceHolder
{
    // One reference for DrawBillboardInstances while it schedules and one for each scheduled job.
    std::atomic<int32_t> refCount;
    dynamic_array<BillboardInstance> instances;

    void Release()
    {
        // fetch_sub returns the count before the decrement, so 1 means this was the last
        // reference. Acquire-release order makes the other holders' work on the list complete
        // before it is deleted.
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        BillboardInstanceHolder* self = this;
        KAVRI_DELETE(self, kMemTempJobAlloc);
    }
};

// What one job writes: first and end index the holder's whole list, while baseVertex counts from
// the start of the batch's own chunk. The job owns one reference on data and one on holder.
struct BillboardJobRecord
{
    BillboardData* data;
    BillboardInstanceHolder* holder;
    uint32_t first;
    uint32_t end;
    uint32_t baseVertex;
};

// Sits at the start of the job block, ahead of the requests and records, so it has to fit in
// kGeometryJobBlockHeaderBytes. It lets a job find its record from the requests pointer alone.
struct BillboardBlockHeader
{
    BillboardJobRecord* jobs;
    int32_t count;
};

// Written as "greater than zero" so that a NaN scale fails the test too, as do zero and negative
// scales.
bool IsDrawnInstance(const BillboardInstance& instance)
{
    return instance.data != nullptr && instance.data->IsDrawable() && instance.scaleX > 0.0f && instance.scaleY > 0.0f;
}

// Runs once per request of a batch. A request that has no memory to write to is skipped, but the
// two references taken for it in DrawBatch are still given back; returning early here would leak
// the block and the instance list.
void BillboardBatchJob(void* requests, unsigned index)
{
    const BillboardBlockHeader& header = GeometryJobBlockHeader<BillboardBlockHeader>(requests);
    BillboardJobRecord& job = header.jobs[index];
    if (DynamicGeometryJobRequest* request = WritableGeometryJobRequest(requests, index))
    {
        if (request->indexWrite != nullptr)
            WriteBillboardRange(*job.data, job.holder->instances.data(), job.first, job.end, job.baseVertex, static_cast<uint16_t*>(request->indexWrite),
                static_cast<BillboardVertex*>(request->vertexWrite));
    }
    job.data->Release();
    job.holder->Release();
}

// Draws a filled chunk with the billboard channels. Without a vertex format the declaration is
// passed as null, and without a dynamic buffer nothing is drawn.
void DrawChunkWithFormat(GfxDevice& device, DynamicGeometryChunk& chunk, uint32_t channels)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    VertexFormat* format = GetBillboardVertexFormat();
    if (buffer == nullptr)
        return;
    VertexDeclaration* declaration = format != nullptr ? format->LookUpDeclaration(channels, nullptr, 0) : nullptr;
    buffer->DrawChunk(chunk, channels, kBillboardVertexChannels, declaration, nullptr, 0);
}

// The sheet lives only for this call, hence the device function that copies the properties instead
// of sharing them.
void SetAssetPropertiesOnDevice(GfxDevice& device, const BillboardData& data)
{
    PropertySheet sheet(kMemTempAlloc);
    sheet.Reserve(data.imageTexCoords.size() + 2);
    SetBillboardAssetProperties(sheet, data);
    device.SetShaderPropertiesCopied(sheet);
}

// Copies the block's pointer without taking a reference, so the node must keep its own until the
// draw call has taken those of the jobs.
BillboardInstance InstanceOf(const BillboardNodeData& d)
{
    return BillboardInstance{d.data, d.position, d.scaleX, d.scaleY, d.yaw, d.extra};
}

// One batch: its jobs planned in one block, scheduled on the device and drawn as one chunk.
void DrawBatch(GfxDevice& device, BillboardInstanceHolder& holder, const BillboardBatchRange& batch, uint32_t channels)
{
    const BillboardData& data = *batch.data;
    const uint32_t v = uint32_t(data.vertices.size());
    const uint32_t i = uint32_t(data.indices.size());
    const uint32_t jobs = GetBillboardJobCount(batch.count);
    // One allocation holds header, requests and records in that order; each part's size is rounded
    // up so that the next one starts aligned.
    const size_t requestBytes = AlignGeometryJobBlockBytes(jobs * sizeof(DynamicGeometryJobRequest));
    const size_t recordBytes = AlignGeometryJobBlockBytes(jobs * sizeof(BillboardJobRecord));
    uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, kGeometryJobBlockHeaderBytes + requestBytes + recordBytes, 16));
    // No reference has been taken yet at this point, so leaving only skips this batch.
    if (block == nullptr)
        return;
    BillboardBlockHeader& header = *reinterpret_cast<BillboardBlockHeader*>(block);
    DynamicGeometryJobRequest* requests = reinterpret_cast<DynamicGeometryJobRequest*>(block + kGeometryJobBlockHeaderBytes);
    header.jobs = reinterpret_cast<BillboardJobRecord*>(block + kGeometryJobBlockHeaderBytes + requestBytes);
    header.count = int32_t(jobs);
    for (uint32_t j = 0; j < jobs; ++j)
    {
        uint32_t first = 0, end = 0;
        GetBillboardJobRange(batch.count, j, first, end);
        // With 4 vertices and 6 indices a job of 10 instances asks for 40 vertices and 60 two-byte
        // indices.
        const uint32_t n = end - first;
        requests[j] = DynamicGeometryJobRequest{nullptr, nullptr, v * n, i * n, kBillboardVertexStride, 2};
        // Both references must be taken before scheduling, since a job may run and release them
        // before ScheduleDynamicGeometryJobs returns.
        batch.data->AddRef();
        holder.refCount.fetch_add(1, std::memory_order_relaxed);
        // The instance range is shifted by batch.first because the list holds all batches, but the
        // base vertex is not, because each batch has its own chunk. For a card of 4 vertices, a
        // job whose first is 10 starts at vertex 40.
        header.jobs[j] = BillboardJobRecord{batch.data, &holder, batch.first + first, batch.first + end, v * first};
    }
    DynamicGeometryChunk chunk;
    device.ScheduleDynamicGeometryJobs(BillboardBatchJob, FreeGeometryJobBlock, nullptr, requests, int32_t(jobs), kPrimitiveTriangles, chunk);
    SetAssetPropertiesOnDevice(device, data);
    DrawChunkWithFormat(device, chunk, channels);
}
} // namespace

// Double-checked creation: the acquire load pairs with the release store, so a thread that sees
// the pointer also sees the finished format. Returns null while there is no registry and tries
// again on the next call.
VertexFormat* GetBillboardVertexFormat()
{
    VertexFormat* format = s_Format.load(std::memory_order_acquire);
    if (format != nullptr)
        return format;
    VertexFormatRegistry* registry = GetVertexFormatRegistry();
    if (registry == nullptr)
        return nullptr;
    Mutex::AutoLock lock(s_FormatMutex);
    // Another thread may have created the format while this one waited for the lock; relaxed order
    // is enough here because the mutex orders the two.
    format = s_Format.load(std::memory_order_relaxed);
    if (format == nullptr)
    {
        VertexChannelFormats formats = kDefaultVertexChannelFormats;
        formats.channels[4] = ChannelFormat{kVertexFormatFloat, 4};
        VertexChannelLayout layout = {};
        BuildPackedVertexLayout(kBillboardVertexChannels, formats, layout);
        format = registry->FindOrCreateFormat(layout);
        s_Format.store(format, std::memory_order_release);
    }
    return format;
}

// Both outputs are emptied first and hold only this plan afterwards. For instances A, B, A that
// fit their batches, the result is the order A, A, B with batches (A, first 0, count 2) and (B,
// first 2, count 1). Undrawable instances appear in neither.
void PlanBillboardBatches(const BillboardInstance* instances, size_t count, dynamic_array<BillboardInstance>& ordered,
    dynamic_array<BillboardBatchRange>& batches)
{
    ordered.resize_uninitialized(0);
    batches.resize_uninitialized(0);
    // One pass in list order: an instance joins its asset's open batch while that has room, else
    // opens the asset's next batch, so batches come in the order of their first instances and each
    // holds its asset's instances in list order, as taking the first unbatched instance's asset
    // again and again would give them.
    // The common frame first: every instance of one drawable asset, drawn, within one batch, is
    // the list itself.
    if (count != 0 && instances[0].data != nullptr && instances[0].data->IsDrawable() &&
        count <= 65535u / instances[0].data->vertices.size())
    {
        BillboardData* const data = instances[0].data;
        bool plain = true;
        for (size_t k = 0; k < count && plain; ++k)
            plain = instances[k].data == data && instances[k].scaleX > 0.0f && instances[k].scaleY > 0.0f;
        if (plain)
        {
            ordered.resize_uninitialized(count);
            // The instances are copied as raw bytes, so the block pointers come along without
            // references.
            std::memcpy(ordered.data(), instances, count * sizeof(BillboardInstance));
            batches.push_back(BillboardBatchRange{data, 0, uint32_t(count)});
            return;
        }
    }
    // The batch number of each input instance, or -1 when it is not drawn; the final pass places
    // the instances by it.
    dynamic_array<int32_t> batchOf(kMemTempAlloc);
    batchOf.resize_uninitialized(count);
    struct OpenBatch
    {
        // The batch an asset is currently filling: ~0u until it has one, and replaced by a new
        // number when the batch is full. Capacity is in instances, 16383 for a card of 4 vertices
        // (65532 vertices, highest index 65531).
        BillboardData* data;
        uint32_t batch;
        uint32_t capacity;
    };
    dynamic_array<OpenBatch> open(kMemTempAlloc);
    size_t last = 0;
    size_t drawn = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const BillboardInstance& instance = instances[k];
        if (!IsDrawnInstance(instance))
        {
            batchOf[k] = -1;
            continue;
        }
        ++drawn;
        // Neighbouring instances often share an asset, so the entry used last is tried before the
        // linear search.
        if (open.empty() || open[last].data != instance.data)
        {
            size_t found = 0;
            while (found < open.size() && open[found].data != instance.data)
                ++found;
            if (found == open.size())
                // Every vertex index of a batch fits 16 bits.
                open.push_back(OpenBatch{instance.data, ~0u, 65535u / uint32_t(instance.data->vertices.size())});
            last = found;
        }
        OpenBatch& entry = open[last];
        // The ~0u test must come first: it keeps an entry without a batch from being used as an
        // index into batches.
        if (entry.batch == ~0u || batches[entry.batch].count == entry.capacity)
        {
            entry.batch = uint32_t(batches.size());
            batches.push_back(BillboardBatchRange{instance.data, 0, 0});
        }
        ++batches[entry.batch].count;
        batchOf[k] = int32_t(entry.batch);
    }
    // The counts are final now, so a running sum gives each batch its start: counts 2, 1 and 3
    // start at 0, 2 and 3.
    uint32_t next = 0;
    for (BillboardBatchRange& batch : batches)
    {
        batch.first = next;
        next += batch.count;
    }
    ordered.resize_uninitialized(drawn);
    // A write position per batch, kept apart from batch.first, which must go on naming the batch's
    // start. Going through the input in order keeps list order inside each batch.
    dynamic_array<uint32_t> fill(kMemTempAlloc);
    fill.resize_uninitialized(batches.size());
    for (size_t b = 0; b < batches.size(); ++b)
        fill[b] = batches[b].first;
    for (size_t k = 0; k < count; ++k)
        if (batchOf[k] >= 0)
            ordered[fill[size_t(batchOf[k])]++] = instances[k];
}

// The division rounds down, and a count too small for one full share still gets one job, so the
// result can be divided by.
uint32_t GetBillboardJobCount(uint32_t instances)
{
    const uint32_t jobs = instances / kBillboardInstancesPerJob;
    return jobs != 0 ? jobs : 1;
}

// Every job takes an equal share and the last one also takes the remainder, so the ranges meet
// without gaps. Ten instances in three jobs give 0 to 3, 3 to 6 and 6 to 10, end excluded.
void GetBillboardJobRange(uint32_t instances, uint32_t job, uint32_t& first, uint32_t& end)
{
    const uint32_t jobs = GetBillboardJobCount(instances);
    const uint32_t share = instances / jobs;
    first = share * job;
    end = job + 1 == jobs ? instances : first + share;
}

// Writes instances first to end, end excluded. The output pointers are already the start of this
// range, while baseVertex is the number of batch vertices before it and is added to each index.
void WriteBillboardRange(const BillboardData& data, const BillboardInstance* instances, uint32_t first, uint32_t end, uint32_t baseVertex,
    uint16_t* indices, BillboardVertex* vertices)
{
    const uint32_t v = uint32_t(data.vertices.size());
    const uint32_t i = uint32_t(data.indices.size());
    const uint16_t* cardIndices = data.indices.data();
    const Vector2f* card = data.vertices.data();
    // Indices first, then vertices: two straight streams instead of interleaved writes.
    uint32_t base = baseVertex;
    uint32_t k = first;
    // Eight instances at a time: their indices are one pattern (the card's indices raised by 0, v,
    // .. 7 v) plus the block's base, a loop the compiler widens; a batch's indices all fit 16 bits,
    // so the 16-bit sums are exact.
    constexpr uint32_t kBlock = 8;
    constexpr uint32_t kPatternLength = 512;
    // The pattern buffer of 512 holds eight copies of a card with up to 64 indices; larger cards
    // and short ranges use the plain loop below.
    if (i * kBlock <= kPatternLength && end - first >= kBlock)
    {
        uint16_t pattern[kPatternLength];
        for (uint32_t b = 0; b < kBlock; ++b)
            for (uint32_t n = 0; n < i; ++n)
                pattern[b * i + n] = uint16_t(cardIndices[n] + b * v);
        const uint32_t length = i * kBlock;
        for (; k + kBlock <= end; k += kBlock, base += kBlock * v, indices += length)
        {
            const uint16_t add = uint16_t(base);
            for (uint32_t n = 0; n < length; ++n)
                indices[n] = uint16_t(pattern[n] + add);
        }
    }
    // Takes what the blocks left over, or the whole range if they were not used. Of 20 instances
    // the blocks write 16 and this loop the last 4, with k, base and indices carried on from
    // there.
    for (; k < end; ++k, base += v)
        for (uint32_t n = 0; n < i; ++n)
            *indices++ = uint16_t(cardIndices[n] + base);
    // Starts again at first, since the vertices of every instance are still to be written, the
    // blocks having produced indices only.
    for (uint32_t k = first; k < end; ++k)
    {
        const BillboardInstance& instance = instances[k];
        for (uint32_t n = 0; n < v; ++n)
            *vertices++ = BillboardVertex{instance.position, card[n].x, card[n].y, instance.scaleX, instance.scaleY, instance.yaw, instance.extra};
    }
}

// Writes a single card with the same index and vertex values as WriteBillboardRange, but from the
// start of the given buffers. They must have room for all of the card's indices and vertices.
void WriteBillboardInstance(const BillboardData& data, const BillboardInstance& instance, uint32_t baseVertex, uint16_t* indices,
    BillboardVertex* vertices)
{
    const size_t indexCount = data.indices.size();
    for (size_t k = 0; k < indexCount; ++k)
        indices[k] = uint16_t(data.indices[k] + baseVertex);
    const size_t vertexCount = data.vertices.size();
    for (size_t k = 0; k < vertexCount; ++k)
        vertices[k] = BillboardVertex{instance.position, data.vertices[k].x, data.vertices[k].y, instance.scaleX, instance.scaleY, instance.yaw,
            instance.extra};
}

void SetBillboardAssetProperties(PropertySheet& sheet, const BillboardData& data)
{
    const float images = float(data.imageTexCoords.size());
    // The second value is images per radian, the count divided by a full turn: 8 images give about
    // 1.27. With no images it is 0, which avoids a division by zero, and the array below is not
    // set.
    const float info[4] = {images, images != 0.0f ? 1.0f / (kTwoPi / images) : 0.0f, 0.0f, 0.0f};
    const float size[4] = {data.width, data.height, data.bottom, 0.0f};
    sheet.SetVector(InfoName().index, info);
    sheet.SetVector(SizeName().index, size);
    if (!data.imageTexCoords.empty())
        sheet.SetArrayProperty(ImageTexCoordsName().index, kPropertyKindVector, data.imageTexCoords.data(), int(data.imageTexCoords.size()));
}

// Fills the sheet from scratch with the asset's values and the same camera vectors that
// SetupBillboardCameraParams puts in the built-in block. The hash is updated last so that it
// covers every value set before it.
void MakeBillboardMaterialProperties(PropertySheet& sheet, const BillboardData& data, const Matrix4x4f& worldToCamera,
    const Vector3f& cameraPosition)
{
    static const FastPropertyName s_Tangent("kavri_BillboardTangent");
    static const FastPropertyName s_Normal("kavri_BillboardNormal");
    static const FastPropertyName s_CameraParams("kavri_BillboardCameraParams");
    sheet.Clear(true);
    sheet.Reserve(data.imageTexCoords.size() + 2);
    SetBillboardAssetProperties(sheet, data);
    Vector3f tangent;
    Vector3f normal;
    float yaw = 0.0f;
    CalculateBillboardCameraParams(worldToCamera, tangent, normal, yaw);
    const float tangentValue[4] = {tangent.x, tangent.y, tangent.z, 0.0f};
    const float normalValue[4] = {normal.x, normal.y, normal.z, 0.0f};
    const float cameraValue[4] = {cameraPosition.x, cameraPosition.y, cameraPosition.z, yaw};
    sheet.SetVector(s_Tangent.index, tangentValue);
    sheet.SetVector(s_Normal.index, normalValue);
    sheet.SetVector(s_CameraParams.index, cameraValue);
    sheet.UpdateHash();
}

// Draws any mix of assets. Instances are taken as they come, since PlanBillboardBatches drops the
// ones that cannot be drawn.
void DrawBillboardInstances(const BillboardInstance* instances, size_t count, uint32_t channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || count == 0)
        return;
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    BillboardInstanceHolder* holder = KAVRI_NEW(BillboardInstanceHolder, kMemTempJobAlloc)();
    // The caller's own reference keeps the list alive across all batches; without it the jobs of
    // the first batch could finish and delete the holder while later ones are being planned.
    holder->refCount.store(1, std::memory_order_relaxed);
    // Uses the job allocator like the holder itself, because jobs may still read the list after
    // this function has returned.
    holder->instances = dynamic_array<BillboardInstance>(kMemTempJobAlloc);
    dynamic_array<BillboardBatchRange> batches(kMemTempAlloc);
    PlanBillboardBatches(instances, count, holder->instances, batches);
    for (const BillboardBatchRange& batch : batches)
        DrawBatch(*device, *holder, batch, channels);
    holder->Release();
}

void DrawBillboardNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const BillboardNodeData* d = static_cast<const BillboardNodeData*>(node.userData);
    GfxDevice* device = GetGfxDevice();
    // The scale tests are negated comparisons so that NaN also leaves here.
    if (d == nullptr || device == nullptr || d->data == nullptr || !d->data->IsDrawable() || !(d->scaleX > 0.0f) || !(d->scaleY > 0.0f))
        return;
    if (node.customProperties != nullptr)
        device->SetShaderPropertiesShared(node.customProperties);
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    const BillboardData& data = *d->data;
    const uint32_t v = uint32_t(data.vertices.size());
    const uint32_t i = uint32_t(data.indices.size());
    DynamicGeometryChunk chunk = buffer->NewChunkHandle();
    // Asks for exactly one card: v vertices, i indices of two bytes. The writing is done before
    // this function goes on, so no reference on the block is needed.
    if (!buffer->GetChunk(kBillboardVertexStride, v, 2, i, kPrimitiveTriangles, chunk))
        return;
    if (chunk.vertices != nullptr && chunk.indices != nullptr)
        WriteBillboardInstance(data, InstanceOf(*d), 0, static_cast<uint16_t*>(chunk.indices), static_cast<BillboardVertex*>(chunk.vertices));
    // The chunk is given back with the counts actually used before it is drawn.
    buffer->ReleaseChunk(chunk, v, i);
    SetAssetPropertiesOnDevice(*device, data);
    DrawChunkWithFormat(*device, chunk, uint32_t(channels));
}

void DrawBillboardNodes(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels)
{
    if (batch.count <= 0)
        return;
    // The first node speaks for the batch: only its custom properties are set on the device, so
    // nodes batched together must agree on them.
    const RenderNode& first = queue.GetNode(uint32_t(batch.pairs[0].nodeIndex));
    // A single node goes through the direct path, without a holder, a plan or jobs.
    if (batch.count == 1)
    {
        DrawBillboardNode(queue, uint32_t(batch.pairs[0].nodeIndex), channels, 0);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (first.customProperties != nullptr)
        device->SetShaderPropertiesShared(first.customProperties);
    dynamic_array<BillboardInstance> instances(kMemTempAlloc);
    instances.reserve(size_t(batch.count));
    for (int32_t k = 0; k < batch.count; ++k)
    {
        const RenderNode& node = queue.GetNode(uint32_t(batch.pairs[k].nodeIndex));
        // Nodes without data are left out, so the list may be shorter than the batch, or empty, in
        // which case DrawBillboardInstances returns at once.
        if (const BillboardNodeData* d = static_cast<const BillboardNodeData*>(node.userData))
            instances.push_back(InstanceOf(*d));
    }
    DrawBillboardInstances(instances.data(), instances.size(), uint32_t(channels));
}

// Gives back the node's reference on its block. The pointer is cleared so that a second call does
// nothing; jobs still writing the card hold references of their own.
void ReleaseBillboardNodeData(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    BillboardNodeData* d = static_cast<BillboardNodeData*>(node.userData);
    if (d != nullptr && d->data != nullptr)
    {
        d->data->Release();
        d->data = nullptr;
    }
}
