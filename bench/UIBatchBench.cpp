// UI batching: the canvas vertex and index writer over 10,000 quads against a hand loop applying
// the same matrix and colour into a plain buffer; the whole batch chain (collect, combine, sort,
// batches, write) for a 10,000-element canvas on 1 and 4 workers against std::sort of the
// elements by material and texture plus that hand loop; and the update of an unchanged canvas
// against an empty walk of its records.
#include "Modules/UI/CanvasBatchData.h"
#include "Modules/UI/CanvasRenderList.h"
#include "Modules/UI/UIBatchGeometry.h"
#include "Modules/UI/UIBatchTestSupport.h"
#include "Modules/UI/UIObjectTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "bench/MemoryGfxDevice.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Measures the UI batch path at three depths, each beside a plain baseline over the same number of
// quads. QuadSet holds one shared quad with a matrix and an instruction per copy, and feeds the
// writer and the hand loop. RecordCanvas wraps the same quads in render records for the batch
// chain and for the sorting baseline. ElementCanvas builds real game objects, for the update and
// the record walk. The chain needs a current graphics device, so its benchmark installs a memory
// device and puts the former one back at the end.
constexpr int kQuads = 10000;
// Bytes per written vertex: 12 for the position, 4 for the colour and 8 for the texture
// coordinates.
constexpr int kStride = 24;

// Lays the quads out in rows of 100, with steps of 12 and 22 that keep bounds of 10 by 20 apart.
// Quad 205 lands in column 5 of row 2, at x = 60 and y = 44. Elements 12 and 13 hold the
// translation, as the matrix is stored by columns.
Matrix4x4f Placement(int i)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[12] = float(i % 100) * 12.0f;
    m[13] = float(i / 100) * 22.0f;
    return m;
}

// The hand loop: the quad's positions through the matrix, its colour bytes times the colour
// (rounded half up), its texture coordinates copied, the indices moved by the quad's first vertex.
void HandWriteQuads(const UITestMesh& quad, const Matrix4x4f* matrices, const float color[4], uint8_t* vertices, uint16_t* indices)
{
    const float* positions = quad.Position(0);
    const uint8_t* colors = quad.Color(0);
    const float* uvs = quad.TexCoord(0, 0);
    // Strides come in bytes; the two used on float pointers are divided by 4, while the colour
    // stride stays in bytes.
    const size_t sourceStride = quad.data->vertexData.GetChannelStride(kShaderChannelVertex) / 4;
    const size_t colorStride = quad.data->vertexData.GetChannelStride(kShaderChannelColor);
    const size_t uvStride = quad.data->vertexData.GetChannelStride(kShaderChannelTexCoord0) / 4;
    static const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};
    for (int q = 0; q < kQuads; ++q)
    {
        const Matrix4x4f& m = matrices[q];
        for (int v = 0; v < 4; ++v)
        {
            const float* p = positions + size_t(v) * sourceStride;
            float* out = reinterpret_cast<float*>(vertices + (size_t(q) * 4 + size_t(v)) * kStride);
            out[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
            out[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
            out[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
            const uint8_t* c = colors + size_t(v) * colorStride;
            // The colour's four bytes take the place of the fourth float, at byte 12 of the
            // vertex, so the texture coordinates start at out[4].
            uint8_t* outColor = reinterpret_cast<uint8_t*>(out + 3);
            // Adding 0.5 before the cut to an integer rounds: 255 * 0.5 + 0.5 = 128, and 255 *
            // 0.25 + 0.5 = 64.25 gives 64. Factors from 0 to 1 keep the result within a byte.
            for (int k = 0; k < 4; ++k)
                outColor[k] = uint8_t(int(float(c[k]) * color[k] + 0.5f));
            const float* uv = uvs + size_t(v) * uvStride;
            out[4] = uv[0];
            out[5] = uv[1];
        }
        // Quad 1 gets 4, 5, 6, 6, 7, 4. The highest index is 9,999 * 4 + 3 = 39,999, which fits in
        // 16 bits; more than 16,384 quads would not.
        for (int i = 0; i < 6; ++i)
            indices[size_t(q) * 6 + size_t(i)] = uint16_t(q * 4 + kQuadIndices[i]);
    }
}

struct QuadSet
{
    UITestMesh quad = MakeQuad((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0));
    std::vector<Matrix4x4f> matrices;
    std::vector<UIGeometryInstruction> instructions;
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};

    QuadSet()
    {
        for (int i = 0; i < kQuads; ++i)
        {
            matrices.push_back(Placement(i));
            UIGeometryInstruction instruction = {};
            instruction.mesh = quad.data;
            instruction.vertexCount = 4;
            instruction.indexCount = 6;
            instruction.transform = matrices.back();
            std::memcpy(instruction.color, color, sizeof(color));
            instruction.drawCallBaseVertex = 0; // 40,000 vertices: one draw call
            instruction.isValid = 1;
            instructions.push_back(instruction);
        }
    }
    // The instructions point at this mesh data, so it is released only with the whole set.
    ~QuadSet() { ReleaseSharedMeshData(quad.data); }
};

void BM_UIWriteBatchGeometry(benchmark::State& state)
{
    QuadSet set;
    std::vector<uint8_t> vertices(size_t(kQuads) * 4 * kStride);
    std::vector<uint16_t> indices(size_t(kQuads) * 6);
    for (auto _ : state)
    {
        // The counts passed, 40,000 vertices and 60,000 indices, match the buffers above, which
        // are allocated once so that the loop times only the writing.
        WriteUIGeometry(set.instructions.data(), kQuads, 0, kStride, false, vertices.data(), uint32_t(kQuads * 4), indices.data(), uint32_t(kQuads * 6));
        // Makes the compiler treat the buffers as read, so that it cannot drop the writes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_UIWriteBatchGeometry);

void BM_UIHandWriteQuads(benchmark::State& state)
{
    QuadSet set;
    std::vector<uint8_t> vertices(size_t(kQuads) * 4 * kStride);
    std::vector<uint16_t> indices(size_t(kQuads) * 6);
    for (auto _ : state)
    {
        HandWriteQuads(set.quad, set.matrices.data(), set.color, vertices.data(), indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_UIHandWriteQuads);

// Ten thousand records of the test quad over a 100 x 100 grid, four materials and two textures.
struct RecordCanvas
{
    QuadSet quads;
    std::vector<Material*> materials;
    std::vector<CanvasRenderRecord> records;

    RecordCanvas()
    {
        EnsureUIClasses();
        for (int i = 0; i < 4; ++i)
            materials.push_back(Material::CreateMaterial(nullptr, 0));
        records.resize(kQuads);
        for (int i = 0; i < kQuads; ++i)
        {
            CanvasRenderRecord& record = records[size_t(i)];
            record.SetDefaults(i);
            record.transform = quads.matrices[size_t(i)];
            record.SetMesh(quads.quad.data, 1);
            // Material and texture together repeat every 8 records: 0 to 3 use texture 100 with
            // materials 0 to 3, 4 to 7 use texture 101, and 8 starts over. Neighbours never share
            // a material, so there is real sorting to do, into 8 groups of 1,250.
            record.materialIDs[0] = materials[size_t(i % 4)]->GetInstanceID();
            record.textureID = 100 + (i / 4) % 2;
            record.localBounds = UIBounds{{0, 0, 0}, {10, 20, 0}};
            record.UpdateBounds();
        }
    }
    ~RecordCanvas()
    {
        // The records give up the mesh here, before the quads member is destroyed and releases its
        // own hold; a destructor's body runs before its members' destructors.
        for (CanvasRenderRecord& record : records)
            record.ReleaseMesh();
        for (Material* material : materials)
            DestroyObjectHighLevel(material);
    }
};

void BM_UIBatchChain(benchmark::State& state)
{
    // 0: no job queue, the chain runs in place.
    const int workers = int(state.range(0));
    if (workers > 0)
        CreateJobQueue("UI Bench Jobs", "UI Bench Worker", workers);
    MemoryDevice device;
    // The device below lives on this function's stack, so the former one, or null, has to be set
    // again before returning; otherwise the global pointer would outlive its target.
    GfxDevice* saved = HasGfxDevice() ? GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    {
        // The inner scope ends the canvas and the batch data while the memory device is still
        // current and the workers still exist.
        RecordCanvas canvas;
        CanvasBatchData data;
        const CanvasBatchSettings settings = {1, 0.1f, 120, 0};
        for (auto _ : state)
        {
            ScheduleCanvasBatchJobs(data, kQuads, canvas.records.data(), 1.0f, kQuads * 4, kQuads * 6, settings);
            // The order matters: the geometry handle is read only after the build has finished,
            // then the job is ended on the device, and the handle is cleared so that an ended job
            // is not carried into the next round or into Release.
            data.WaitForBuild();
            device.EndGeometryJob(data.geometryJobHandle);
            data.geometryJobHandle = 0;
            benchmark::ClobberMemory();
        }
        // Guards against a good time for an empty result: with 10,000 valid records at least one
        // draw call must come out.
        if (data.usedDrawCalls == 0)
            state.SkipWithError("nothing was built");
        data.Release();
    }
    SetGfxDevice(saved);
    if (workers > 0)
        DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
// Real time is used because much of the work can run on the workers, which the calling thread's
// CPU time would miss.
BENCHMARK(BM_UIBatchChain)->Arg(0)->Arg(1)->Arg(4)->UseRealTime();

// The baseline of the chain: the records' elements sorted by material and texture, then the hand
// loop over them.
void BM_UISortAndHandWrite(benchmark::State& state)
{
    RecordCanvas canvas;
    struct Key
    {
        int32_t material;
        int32_t texture;
        int32_t index;
    };
    std::vector<Key> keys(kQuads);
    std::vector<Matrix4x4f> sorted(kQuads);
    std::vector<uint8_t> vertices(size_t(kQuads) * 4 * kStride);
    std::vector<uint16_t> indices(size_t(kQuads) * 6);
    for (auto _ : state)
    {
        // Keys are filled again each round, as the sort leaves them in order and a second round
        // would otherwise sort sorted input.
        for (int i = 0; i < kQuads; ++i)
            keys[size_t(i)] = Key{canvas.records[size_t(i)].materialIDs[0], canvas.records[size_t(i)].textureID, i};
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            // The index breaks ties, since std::sort does not keep equal elements in order:
            // records 0 and 8 share material and texture, and 0 stays first.
            return a.material != b.material ? a.material < b.material : (a.texture != b.texture ? a.texture < b.texture : a.index < b.index);
        });
        // Only the matrices need reordering, as all the elements share one quad and one colour.
        for (int i = 0; i < kQuads; ++i)
            sorted[size_t(i)] = canvas.records[size_t(keys[size_t(i)].index)].transform;
        HandWriteQuads(canvas.quads.quad, sorted.data(), canvas.quads.color, vertices.data(), indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_UISortAndHandWrite);

// A canvas of 10,000 elements built once; every iteration updates it unchanged.
struct ElementCanvas
{
    GameObject* root = nullptr;
    Canvas* canvas = nullptr;
    Material* material = nullptr;
    std::vector<Mesh*> meshes;

    ElementCanvas()
    {
        EnsureUIClasses();
        material = Material::CreateMaterial(nullptr, 0);
        root = MakeUIGameObject("Canvas");
        EngineString error;
        canvas = static_cast<Canvas*>(AddComponent(*root, &kTypeRecordCanvas, nullptr, &error));
        canvas->SetRenderMode(kRenderModeWorldSpace);
        Mesh* mesh = MakeUIQuadMesh(0, 0, 10, 20);
        // One mesh and one material serve all 10,000 renderers.
        meshes.push_back(mesh);
        for (int i = 0; i < kQuads; ++i)
        {
            GameObject* element = MakeUIGameObject("Element", root);
            CanvasRenderer* renderer = static_cast<CanvasRenderer*>(AddComponent(*element, &kTypeRecordCanvasRenderer, nullptr, &error));
            renderer->SetMesh(mesh);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(material, 0);
        }
        // The first update and its batches are finished here, so the timed loop does not pay for
        // the initial build.
        canvas->UpdateCanvas(false);
        canvas->WaitForBatches();
    }
    ~ElementCanvas()
    {
        // The root goes first, so the mesh and the material are destroyed after the elements that
        // were given them.
        DestroyObjectHighLevel(root);
        for (Mesh* mesh : meshes)
            DestroyObjectHighLevel(mesh);
        DestroyObjectHighLevel(material);
    }
};

void BM_UIUpdateUnchangedCanvas(benchmark::State& state)
{
    ElementCanvas elements;
    for (auto _ : state)
    {
        elements.canvas->UpdateCanvas(false);
        benchmark::ClobberMemory();
    }
    // A canvas that had dropped its elements would update quickly and look like a good result, so
    // the record count is checked after the loop.
    if (elements.canvas->GetRenderList().GetRecordCount() != kQuads)
        state.SkipWithError("the canvas lost records");
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_UIUpdateUnchangedCanvas);

// The baseline: a walk over the canvas's records that reads one field of each.
void BM_UIWalkCanvasRecords(benchmark::State& state)
{
    ElementCanvas elements;
    const CanvasRenderList& list = elements.canvas->GetRenderList();
    for (auto _ : state)
    {
        // The sum is handed to DoNotOptimize below, or the compiler could remove the whole walk.
        int32_t sum = 0;
        for (int32_t i = 0; i < list.GetRecordCount(); ++i)
            sum += list.GetRecords()[i].drawCount;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_UIWalkCanvasRecords);
}
