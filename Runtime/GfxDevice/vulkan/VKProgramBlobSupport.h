// Test and benchmark support (no test framework in it): Vulkan sub-program blobs made from the
// project's test shaders (VKTestShaders.h) through the SMOL-V encoder.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/SmolvCodec.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"

#include <cstring>
#include <utility>
#include <vector>

// The test shader of that name, or null.
inline const VKTestShader* LookUpVKTestShader(const char* name)
{
    for (const VKTestShader& shader : kVKTestShaders)
        if (std::strcmp(shader.name, name) == 0)
            return &shader;
    return nullptr;
}

// A sub-program blob: the flags word, five {offset, size} stage entries, then each present
// stage's SMOL-V data. Empty when a stage names no test shader or its shader does not encode.
inline dynamic_array<uint8_t> BuildVulkanProgramBlob(uint32_t flags, const std::vector<std::pair<int, const char*>>& stages)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.resize_initialized(4 + 8 * kVKProgramStageCount, 0);
    std::memcpy(blob.data(), &flags, 4);
    for (const auto& [stage, name] : stages)
    {
        const VKTestShader* shader = LookUpVKTestShader(name);
        dynamic_array<uint8_t> encoded(kMemTempAlloc);
        if (shader == nullptr || !SmolvEncode(shader->words, shader->wordCount * 4, encoded, 0))
            return dynamic_array<uint8_t>(kMemTempAlloc);
        const uint32_t entry[2] = {uint32_t(blob.size()), uint32_t(encoded.size())};
        std::memcpy(blob.data() + 4 + 8 * stage, entry, 8);
        const size_t at = blob.size();
        blob.resize_initialized(at + encoded.size(), 0);
        std::memcpy(blob.data() + at, encoded.data(), encoded.size());
    }
    return blob;
}
