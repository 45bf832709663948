// The projector node's draw on the recording device: receivers outermost, then passes, then
// material slots with their sub-meshes; slots whose shader ignores projectors are skipped; the
// projector matrices follow each receiver and the device's matrices come back afterwards.
#include "Runtime/Camera/Projector.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Runs the installed projector draw over two small receivers and checks the order of the draws and
// the matrices seen during them. SlotsProvider fills nodes whose draw callback is RecordDraw,
// which logs node and sub-mesh and copies the projector matrix bound at that moment. The log and
// the matrix are shared at file level because the callback is a plain function.
std::vector<std::string> s_Draws;
// Overwritten by each draw, so after the run it holds the matrix of the receiver drawn last.
Matrix4x4f s_SeenProjector;

void RecordDraw(const RenderNodeQueue&, uint32_t nodeIndex, int32_t, int32_t subMesh)
{
    s_Draws.push_back(std::to_string(nodeIndex) + ":" + std::to_string(subMesh));
    s_SeenProjector = GetGfxDevice()->GetBuiltinParamValues().matrices[kShaderMatProjector];
}

// Writes one node with the given slots. The materials array is only pointed to, so it has to
// outlive the queue's use of the node.
class SlotsProvider : public RenderNodeProvider
{
public:
    SlotsProvider(RenderNodeMaterial* materials, uint16_t materialCount, uint16_t subMeshCount, float x)
        : RenderNodeProvider(6), m_Materials(materials), m_MaterialCount(materialCount), m_SubMeshCount(subMeshCount), m_X(x)
    {
    }
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
        node = RenderNode();
        node.worldMatrix = Matrix4x4f::identity;
        // Each receiver gets its own x offset, so their projector matrices differ and a stale one
        // would be noticed.
        node.worldMatrix.Get(0, 3) = m_X;
        node.provider = this;
        node.materials = m_Materials;
        node.materialCount = m_MaterialCount;
        node.subMeshCount = m_SubMeshCount;
        node.callbacks.draw = RecordDraw;
        return request.nodeIndex;
    }

private:
    RenderNodeMaterial* m_Materials;
    uint16_t m_MaterialCount, m_SubMeshCount;
    float m_X;
};
}

TEST(ProjectorDrawing, ReceiversThenPassesThenSlotsWithProjectorMatricesPerReceiver)
{
    TestShaders shaders;
    TestShaderRecipe twoPasses;
    twoPasses.subShaderPasses = {{"FIRST", "SECOND"}};
    Material* projected = shaders.MakeMaterial(shaders.MakeShader("Test/ProjectedTwice", twoPasses));
    TestShaderRecipe ignoring;
    ignoring.subShaderTags = {{{"IgnoreProjector", "True"}}};
    Material* ignored = shaders.MakeMaterial(shaders.MakeShader("Test/IgnoresProjectors", ignoring));

    RenderNodeMaterial plain[3] = {};
    // The first slot carries the ignoring shader and is skipped. The second has no state, so it
    // cannot opt out and is drawn.
    RenderNodeMaterial mixed[2] = {{ignored->AcquireStateBlock(), ignored->GetInstanceID()}, {}};
    // Three slots over two sub-meshes test the clamping. The second provider's count of 0 switches
    // it off, so its slot 1 keeps sub-mesh 1.
    SlotsProvider threeSlotsTwoSubMeshes(plain, 3, 2, 1.0f), oneIgnoredSlot(mixed, 2, 0, 2.0f);
    RenderNodeProvider* providers[2] = {&threeSlotsTwoSubMeshes, &oneIgnoredSlot};
    RenderNodeQueue queue(kMemTempAlloc);
    AddRenderNodesImmediate(providers, 2, queue);

    ProjectorRenderData data = {};
    data.stateBlock = projected->AcquireStateBlock();
    data.projectorMatrix.SetScale(Vector3f(2, 2, 2));
    data.distanceMatrix = Matrix4x4f::identity;
    data.clipMatrix = Matrix4x4f::identity;
    data.passCount = 2;
    // Listed against node order, so the log shows that the receiver list decides the sequence.
    int32_t receivers[2] = {1, 0};
    data.receiverCount = 2;
    data.receivers = receivers;
    // Node 1 serves as projector and as receiver at once: its user data describes the projector,
    // while its slots are drawn like any other receiver's.
    queue.GetNode(1).userData = &data;

    GfxDevice& device = *GetGfxDevice();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    // View and world get values that differ from the receivers' matrices, so the comparisons at
    // the end can tell whether they were restored.
    device.SetViewMatrix(view);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(3, 0, 0));
    device.SetWorldMatrix(world);

    ASSERT_NE(nullptr, GetProjectorNodeDrawFunction()) << "the drawing layer installs the projector draw";
    s_Draws.clear();
    ShaderPassContext state;
    GetProjectorNodeDrawFunction()(queue, 1, state);
    // Node 1 gives one draw in each of two passes, and node 0 gives three in each, which makes 2 +
    // 6 = 8 entries.
    EXPECT_EQ((std::vector<std::string>{"1:1", "1:1", "0:0", "0:1", "0:1", "0:0", "0:1", "0:1"}), s_Draws)
        << "receiver 1 (its first slot ignores projectors) then receiver 0: sub-meshes 0, 1, 1 for each of two passes";
    Matrix4x4f expected;
    // Node 0 is drawn last, so its matrix is the one left over: scale 2 times an x offset of 1
    // gives an offset of 2, where node 1 would give 4.
    MultiplyMatrices4x4(data.projectorMatrix, queue.GetNode(0).worldMatrix, expected);
    EXPECT_EQ(0, std::memcmp(&expected, &s_SeenProjector, sizeof(expected))) << "the projector matrix times the receiver's world matrix";
    EXPECT_EQ(0, std::memcmp(&view, &device.GetViewMatrix(), sizeof(view)));
    EXPECT_EQ(0, std::memcmp(&world, &device.GetWorldMatrix(), sizeof(world)));

    // The node points at data on the stack, so the pointer is removed before the queue is cleared.
    // The two acquired state blocks are released once each.
    queue.GetNode(1).userData = nullptr;
    data.stateBlock->Release();
    mixed[0].state->Release();
    mixed[0].state = nullptr;
    queue.Clear();
}
