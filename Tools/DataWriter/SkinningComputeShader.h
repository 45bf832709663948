// The built-in skinning kernels ("internalskinning.compute" of the default resources): a compute
// shader of twelve GLSL kernels for OpenGL core 4.3 and later, one per skinned channel set and
// bone count, in the kernel order the device's compute skinning picks them by.
#pragma once

#include <cstdint>
#include <string>

class ComputeShader;
struct SerializedFileModel;

// The built-in table's local id and the object's name.
inline constexpr int64_t kSkinningComputeShaderLocalID = 17000;
inline constexpr const char* kSkinningComputeShaderObjectName = "internalskinning";

// The kernel source for a channel set of the device's skinning channel bits (position, with
// normals and tangents or not) and 1, 2 or 4 bones; empty for a set the kernels do not cover.
std::string MakeSkinningKernelSource(uint32_t channelMask, int32_t bonesPerVertex);
// Fills a compute shader with both variants (the OpenGL device completes its kernels' bindings
// from the programs; the Vulkan kernels state theirs).
void FillSkinningComputeShader(ComputeShader& shader);
// Appends the shader at its local id, with a type entry of its own.
void AddSkinningComputeShader(SerializedFileModel& model);
