// The four-lane (AVX) tangent steps. This file alone is built for AVX, and includes nothing with
// inline engine code, so that no AVX copy of a shared function can reach a processor without it;
// the calculation calls in only where the processor reports AVX.
#include "Runtime/Meshes/TangentLanes.h"

#if defined(__AVX__)
void ComputeTangentRunSharesFourLanes(TangentRun& run, uint32_t count)
{
    ComputeTangentRunShares<FourLanes>(run, count);
}

void FinalizeVertexTangentsFourLanes(const TangentAccumulator* sums, StridedView normals, uint32_t vertexCount, StridedView tangents)
{
    FinalizeVertexTangentGroups<FourLanes>(sums, normals, vertexCount, tangents);
}
#endif
