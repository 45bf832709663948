// Fuzz entry for SPIR-V preparation: the bytes are a program stage's SPIR-V (and, read as a
// program blob, its stage table). Neither rewrite may read or write outside the module; a
// rewrite that gives up leaves the module as it was (the instancing patch keeps its raised id
// bound), a patched module's new constant holds 2, and moving bindings to another descriptor set
// changes only set literals that named the set they leave.
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/SpirvPreparation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int stage = 0; stage < 5; ++stage)
    {
        dynamic_array<uint32_t> decoded(kMemTempAlloc);
        DecodeStageSpirv(data, size, stage, decoded);
    }
    dynamic_array<uint32_t> original(kMemTempAlloc);
    original.resize_uninitialized(size / 4);
    if (!original.empty())
        std::memcpy(original.data(), data, original.size() * 4);

    dynamic_array<uint32_t> patched(kMemTempAlloc);
    patched.assign(original.begin(), original.end());
    const int32_t index = PatchInstancingArraySize(patched);
    if (index >= 0)
    {
        Check(size_t(index) < patched.size() && patched.size() == original.size() + 4);
        Check(patched[index] == 2 && patched[3] == original[3] + 1);
    }
    else
    {
        Check(patched.size() == original.size());
        for (size_t i = 0; i < original.size(); ++i)
            Check(i == 3 || patched[i] == original[i]);
    }

    dynamic_array<uint32_t> converted(kMemTempAlloc);
    converted.assign(original.begin(), original.end());
    uint32_t outSize = 1;
    const int32_t binding = ConvertUniformBufferToPushConstants(converted, 256, outSize);
    if (binding < 0)
    {
        Check(outSize == 0 && converted.size() == original.size());
        Check(original.empty() || std::memcmp(converted.data(), original.data(), original.size() * 4) == 0);
    }
    else
        Check(outSize != 0 && outSize <= 256 && outSize % 16 == 0 && (uint32_t(binding) >> 24) == 0x38);

    // The binding mask and the sets come from the module's own first word, so every mask is tried.
    dynamic_array<uint32_t> moved(kMemTempAlloc);
    moved.assign(original.begin(), original.end());
    const uint32_t mask = original.empty() ? ~0u : original[0];
    const int32_t movedCount = MoveBindingsToDescriptorSet(moved, 0, mask, 1);
    Check(moved.size() == original.size());
    int32_t changed = 0;
    for (size_t i = 0; i < original.size(); ++i)
    {
        if (moved[i] == original[i])
            continue;
        Check(original[i] == 0 && moved[i] == 1);
        ++changed;
    }
    Check(changed == (movedCount < 0 ? 0 : movedCount));
    return 0;
}
