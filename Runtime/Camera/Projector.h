// Projectors: a behaviour that projects its material onto every renderer inside its view volume
// (decals, blob shadows, caustics). While enabled it sits in the camera registry's projector map,
// keyed by the render queue it draws at; a camera's node extraction then lets each registered
// projector add one custom-draw node that lists its receivers and carries its matrices.
#pragma once

#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Material;
class MaterialStateBlock;
class RenderNodeQueue;
struct PagedBumpAllocator;

// The key of a projector without a usable material, and the queue that opaque materials' 2000 moves
// to, so projectors draw after the opaque geometry they land on.
inline constexpr int32_t kProjectorDefaultQueue = 2501;

// One projector node's record, carved from the queue's pages.
struct ProjectorRenderData
{
    // One reference taken for the node; the node's cleanup drops it.
    MaterialStateBlock* stateBlock;
    // World to projector texture space.
    Matrix4x4f projectorMatrix;
    // World to the normalised distance from the projector (in x).
    Matrix4x4f distanceMatrix;
    // World to the normalised depth between the near and far plane (in x).
    Matrix4x4f clipMatrix;
    // World to the projector's clip space, for the receivers' frustum test.
    Matrix4x4f worldToClipMatrix;
    Material* material;
    int32_t subShaderIndex;
    int32_t passCount;
    int32_t receiverCount;
    // Queue indices of the receiver nodes, in the queue's pages.
    int32_t* receivers;
};

class Projector : public Behaviour
{
public:
    explicit Projector(MemLabel label);
    ~Projector() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();
    static void PostInitializeClass();
    void Reset() override;
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    // Re-keys the map entry when the projector is registered, so the key follows the new queue.
    void SetMaterial(int32_t materialInstanceID);
    int32_t GetMaterial() const { return m_Material; }

    Matrix4x4f GetProjectionMatrix() const;
    Matrix4x4f GetWorldToProjectorClipMatrix() const;
    void ComputeRenderData(Material* material, ProjectorRenderData& out) const;
    // The map key: the material's queue (2000 taken as 2501), or 2501 without a material.
    int32_t ComputeRenderQueue() const;

    // Writes the projector's node at nodeIndex when its material resolves, the current camera sees
    // its layer and scene without a replacement shader, and some renderer node lies in its view
    // volume; false (nothing written) otherwise. Main thread, after the extraction jobs.
    static bool PrepareRenderNode(int32_t renderQueue, int32_t nodeIndex, Projector* projector, RenderNodeQueue& queue, PagedBumpAllocator& allocator);

    float m_NearClipPlane;
    float m_FarClipPlane;
    float m_FieldOfView;
    float m_AspectRatio;
    bool m_Orthographic;
    float m_OrthographicSize;
    uint32_t m_IgnoreLayers;

private:
    int32_t m_Material;
};

// The projector node's cleanup: drops the record's state block reference.
void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex);
// Projector nodes draw their receivers again with the projector's passes; the drawing layer
// installs that function (it applies passes on the device). Without one, nodes draw nothing.
void SetProjectorNodeDrawFunction(RenderNodeCustomDrawFunction function);
RenderNodeCustomDrawFunction GetProjectorNodeDrawFunction();
