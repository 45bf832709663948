// Fuzz entry for the stored Avatar (see AvatarAssetFuzzTargets.h for the input layout).
#include "Modules/Animation/avatars/AvatarAssetFuzzTargets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AvatarAssetFuzz::RunInput(data, size);
    return 0;
}
