// Fuzz entry for the stored forms of NavMeshAgent, OffMeshLink and NavMeshObstacle in every
// version, streamed and through type trees.
#include "Modules/AI/Components/NavComponentsFuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NavComponentsFuzz::ReadInput(data, size);
    return 0;
}
