// Fuzz entry for the SMOL-V decoder: the bytes are a shader blob as it arrives in shader data.
// Decoding must stay inside the input and the declared size, and a module that decodes and
// encodes again must decode to the same words.
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/SmolvCodec.h"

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
    const size_t decodedSize = SmolvGetDecodedSize(data, size);
    // Shader stages are far below this; larger declarations are simply not tried.
    if (decodedSize == 0 || decodedSize > (size_t(16) << 20))
        return 0;
    dynamic_array<uint8_t> decoded(kMemTempAlloc);
    // One guard word behind the declared size: the decoder must never touch it.
    decoded.resize_initialized(decodedSize + 4, 0xA5);
    const bool ok = SmolvDecode(data, size, decoded.data(), decodedSize);
    for (size_t i = decodedSize; i < decodedSize + 4; ++i)
        Check(decoded[i] == 0xA5);
    if (!ok || decodedSize % 4 != 0)
        return 0;
    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    if (!SmolvEncode(decoded.data(), decodedSize, encoded, 0))
        return 0;
    Check(SmolvGetDecodedSize(encoded.data(), encoded.size()) == decodedSize);
    dynamic_array<uint8_t> again(kMemTempAlloc);
    again.resize_initialized(decodedSize, 0);
    Check(SmolvDecode(encoded.data(), encoded.size(), again.data(), decodedSize));
    Check(std::memcmp(again.data(), decoded.data(), decodedSize) == 0);
    return 0;
}
