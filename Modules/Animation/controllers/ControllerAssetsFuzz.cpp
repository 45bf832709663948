// Fuzz entry for the stored controller assets: byte 0 picks the asset (low two bits: animator
// controller with its constant, avatar mask, override controller), big-endian data (bit 2) and the
// type-tree read against the asset's own tree (bit 3); the high bits seed the constant's
// evaluation. The rest is the stored asset, which is then queried as its users do and written back.
#include "Modules/Animation/controllers/ControllerAssetsFuzzTargets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ControllerAssetsFuzz::RunInput(data, size);
    return 0;
}
