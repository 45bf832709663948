// The draw of projector nodes: every receiver again, once per pass of the projector's material,
// with the projector matrices bound as built-in matrices. Installed into the camera area's
// projector nodes, since applying passes and setting device matrices lie above it.
#include "Runtime/Camera/Projector.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderPassContext.h"

// Draws a projector's material over each receiver that has a draw callback. DrawProjectorNode
// saves the device's view and world matrices, then for each receiver writes the three projector
// matrices, sets the world matrix, applies each pass and calls the receiver's own draw callback
// per material slot. The saved matrices are put back at the end. The function is reached through a
// pointer that the last line installs during static initialisation.
static_assert(kShaderMatProjector == 11 && kShaderMatProjectorDistance == 12 && kShaderMatProjectorClip == 13,
    "projector matrices sit at 11, 12 and 13 of the built-in matrix table");

namespace
{
    bool IgnoresProjectors(const RenderNodeMaterial& entry)
    {
        // A slot without state or shader cannot opt out, so it is drawn.
        if (entry.state == nullptr || entry.state->shader == nullptr)
            return false;
        const RuntimeShader* runtime = GetMaterialRuntimeForm(entry.state->shader);
        return runtime != nullptr && runtime->GetIgnoreProjector();
    }

    void DrawProjectorNode(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& state)
    {
        GfxDevice* device = GetGfxDevice();
        const ProjectorRenderData* data = static_cast<const ProjectorRenderData*>(queue.GetNode(nodeIndex).userData);
        // This return comes before anything on the device is changed, so there is nothing to
        // restore.
        if (device == nullptr || data == nullptr || data->stateBlock == nullptr)
            return;
        MaterialStateBlock& block = *data->stateBlock;
        // These are copies, since the device's own matrices are overwritten while the receivers
        // are drawn.
        const Matrix4x4f savedView = device->GetViewMatrix();
        const Matrix4x4f savedWorld = device->GetWorldMatrix();
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        for (int32_t r = 0; r < data->receiverCount; ++r)
        {
            const uint32_t receiverIndex = uint32_t(data->receivers[r]);
            const RenderNode& receiver = queue.GetNode(receiverIndex);
            if (receiver.callbacks.draw == nullptr)
                continue;
            values.dirty = 1;
            // Multiplying by the receiver's world matrix lets a shader go from object space to
            // projector space in one step, which is why the product is made anew for each
            // receiver.
            MultiplyMatrices4x4(data->projectorMatrix, receiver.worldMatrix, values.matrices[kShaderMatProjector]);
            MultiplyMatrices4x4(data->distanceMatrix, receiver.worldMatrix, values.matrices[kShaderMatProjectorDistance]);
            MultiplyMatrices4x4(data->clipMatrix, receiver.worldMatrix, values.matrices[kShaderMatProjectorClip]);
            SetDeviceWorldMatrix(&receiver.worldMatrix, uint32_t(receiver.transformType));
            for (int32_t p = 0; p < data->passCount; ++p)
            {
                ShaderPass* pass = GetShaderPass(block.shader, data->subShaderIndex, p);
                if (pass == nullptr)
                    continue;
                // The returned channels are what the receiver's draw callback needs for this pass,
                // so the pass has to be applied before the slots are drawn.
                const int32_t channels = block.ApplyPass(&state, block.shader, pass, p, true, nullptr, nullptr, nullptr);
                // A grab pass draws nothing itself.
                if (channels == -1)
                    continue;
                for (int32_t m = 0; m < int32_t(receiver.materialCount); ++m)
                {
                    if (receiver.materials != nullptr && IgnoresProjectors(receiver.materials[m]))
                        continue;
                    int32_t subMesh = m;
                    // Slots beyond the last sub-mesh draw that last one again: three slots over
                    // two sub-meshes give 0, 1, 1. A count of 0 means no clamping.
                    if (receiver.subMeshCount != 0 && m >= int32_t(receiver.subMeshCount))
                        subMesh = int32_t(receiver.subMeshCount) - 1;
                    // The offset is added after clamping, because the count is relative to it:
                    // with a first sub-mesh of 4, the slots above give 4, 5, 5.
                    subMesh += int32_t(receiver.firstSubMesh);
                    receiver.callbacks.draw(queue, receiverIndex, channels, subMesh);
                }
            }
        }
        device->SetViewMatrix(savedView);
        device->SetWorldMatrix(savedWorld);
    }

    // The flag exists so that its initialiser runs the installation; the comma expression then
    // yields true.
    const bool s_ProjectorDrawInstalled = (SetProjectorNodeDrawFunction(DrawProjectorNode), true);
}
