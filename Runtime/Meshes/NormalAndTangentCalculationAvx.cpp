// The four-lane (AVX) tangent steps. This file alone is built for AVX, and includes nothing with
// inline engine code, so that no AVX copy of a shared function can reach a processor without it;
// the calculation calls in only where the processor reports AVX.
#include "Runtime/Meshes/TangentLanes.h"

#if defined(__AVX__)
void ComputeTangentRunSharesFourLanes(const TangentVertexSource& source, const uint32_t (*corners)[3], uint32_t count, TangentRun& run,
    const TangentRunSums* previous)
{
    ComputeTangentRunShares<FourLanes>(source, corners, count, run, previous);
}

void AddTangentRunSharesFourLanes(const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count, double* sums)
{
    AddTangentRunShares<FourLanes>(cells, angles, corners, count, sums);
}

void KeepTangentChunkSharesFourLanes(const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count,
    TangentChunkShares& chunk)
{
    KeepTangentChunkShares<FourLanes>(cells, angles, corners, count, chunk);
}

void AddTangentCornerSharesFourLanes(const double* shares, const uint32_t* corners, uint32_t cornerCount, double* sums)
{
    AddTangentCornerShares<FourLanes>(shares, corners, cornerCount, sums);
}

void FinalizeVertexTangentsFourLanes(const TangentAccumulator* sums, StridedView normals, uint32_t vertexCount, StridedView tangents)
{
    FinalizeVertexTangentGroups<FourLanes>(sums, normals, vertexCount, tangents);
}
#endif
