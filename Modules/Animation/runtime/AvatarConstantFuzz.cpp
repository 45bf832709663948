// Fuzz entry for the stored forms of the avatar constant and the avatar memory: stream or type
// tree, either byte order, older versions included (see AvatarFuzzTargets.h for byte 0).
#include "Modules/Animation/runtime/AvatarFuzzTargets.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Older constants read through their renamed fields, as the Animator's initialisation sets up.
    static const bool renames = (RegisterAvatarConstantRenames(), true);
    (void)renames;
    AvatarFuzz::Run(data, size);
    return 0;
}
