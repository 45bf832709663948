// The camera's motion vectors: the motion of the camera itself as one full-screen pass, then the
// opaque objects that moved or that carry a motion-vector pass of their own, drawn on the device's
// render jobs, into the camera's "_CameraMotionVectorsTexture". The camera keeps this frame's
// non-jittered view-projection for the next one. Registered as the dispatcher's motion-vector
// stage; the camera facts and built-in temporaries come through DeferredShadingFunctions.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstdint>

class Material;
class MaterialStateBlock;
class Shader;
class ShaderPass;

// The camera's built-in temporary of the motion vectors, and its colour format.
inline constexpr int32_t kMotionVectorsTextureType = 15;
inline constexpr int32_t kMotionVectorsColorFormat = 13;
// The light mode of motion-vector passes.
inline constexpr int32_t kLightModeMotionVectors = 12;
// A render node's motion-vector modes (two bits of its flag byte).
enum MotionVectorMode : int32_t
{
    kMotionVectorsCameraOnly = 0,
    kMotionVectorsPerObject = 1,
    kMotionVectorsForceNoMotion = 2,
};
// The render node's motion flag: its renderer keeps last frame's vertex positions.
inline constexpr uint8_t kRenderNodeHasLastPositionData = 0x02;

// The "m_MotionVectors" built-in shader setting has a mode and a supported shader, and the device
// renders into textures of the motion-vector format.
bool IsMotionVectorRenderingSupported();
// The built-in motion-vector material, made once from that setting with 3 passes; null when motion
// vectors cannot be rendered or the shader's active sub-shader has 2 passes or fewer.
Material* GetBuiltinMotionVectorMaterial();

struct MotionVectorDrawEntry
{
    MaterialStateBlock* material;
    Shader* shader;
    ShaderPass* pass;
    int32_t passIndex;
    int32_t objectIndex;
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousModel;
    Matrix4x4f nonJitteredViewProjection;
};

// One camera render's motion-vector draws, shared by the sort job and the draw jobs (TempJobAlloc,
// freed by the last holder).
class alignas(16) MotionVectorJobData : public GfxRenderJobData
{
public:
    // Takes one reference on the built-in material's state block.
    MotionVectorJobData(RenderLoopContext& context, MaterialStateBlock* builtinBlock);
    ~MotionVectorJobData() override;

    RenderLoopContext* context;
    // A copy of the context's opaque objects.
    dynamic_array<RenderObjectData> objects;
    dynamic_array<MotionVectorDrawEntry> entries;
    MaterialStateBlock* builtinBlock;
    // Whether the build settings batch dynamically: objects then draw with a small depth bias.
    bool dynamicBatching;
};

class alignas(16) MotionVectorDrawJobData : public GraphicsJobData
{
public:
    // Takes one reference on the context.
    MotionVectorDrawJobData(const ShaderPassState& state, RenderLoopContext* context, uint32_t first, uint32_t end);
    ~MotionVectorDrawJobData() override;
    void OnJobDone() override { device = nullptr; }

    ShaderPassState passState;
    RenderLoopContext* context;
    uint32_t first;
    uint32_t end;
};

// The entries of the objects to draw: mode 0 never; otherwise an object without last-position
// data and without a motion-vector pass of its own only when its matrix moved by more than 1e-5 or
// its mode forces no motion.
void BuildMotionVectorEntries(MotionVectorJobData& data, Material& builtinMaterial, const ShaderPass& builtinPass, int32_t builtinPassIndex,
    const Matrix4x4f& previousViewProjection, const Matrix4x4f& nonJitteredViewProjection);
// Sorting word, queue, distance bucket ascending, sub-mesh and lightmap word and distance
// descending, the node's secondary word descending, then object index.
bool MotionVectorEntryLess(const MotionVectorJobData& data, const MotionVectorDrawEntry& a, const MotionVectorDrawEntry& b);

void RenderCameraMotionVectors(RenderLoopContext& context);
void ScheduleMotionVectorDrawJobs(MotionVectorJobData& data, const JobFence& sortFence);
void MotionVectorDrawJob(GfxRenderJob* job, GfxRenderJobData* userData);
