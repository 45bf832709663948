// Cube map convolution on float faces: angular kernels weighted by texel solid angles over a
// whole mip chain, the rows of each face spread over job workers, and diffuse irradiance through
// a spherical-harmonics projection of bands 0 to 4.
#pragma once

#include "Runtime/Images/CubeMapGeometry.h"

#include <cstdint>

enum CubeFilterType : int32_t
{
    kCubeFilterDisc = 0,
    kCubeFilterCone = 1,
    kCubeFilterCosine = 2,
    kCubeFilterAngularGaussian = 3,
    kCubeFilterCosinePower = 4,
    kCubeFilterTabulatedCosinePower = 5,
};

// Runs function(userData, i) for i in 0 .. count - 1 and returns once all have run. The job
// system installs one that spreads the calls over its workers; without it they run here.
typedef void (*CubeFilterJobFunction)(void* userData, unsigned index);
typedef void (*CubeFilterBatchRunner)(CubeFilterJobFunction function, void* userData, int32_t count);
void SetCubeFilterBatchRunner(CubeFilterBatchRunner runner);
CubeFilterBatchRunner GetCubeFilterBatchRunner();

// The normaliser cube (direction and solid angle per texel) and the kernel table.
struct CubeFilterProcessor
{
    CubeSurface surfaces[6];
    float* kernelTable;
    int32_t kernelTableSize;

    CubeFilterProcessor();
    ~CubeFilterProcessor();
    CubeFilterProcessor(const CubeFilterProcessor&) = delete;
    CubeFilterProcessor& operator=(const CubeFilterProcessor&) = delete;
};

typedef void (*CubeFilterProgressCallback)(float progress, void* userData);

struct CubeFilterProgress
{
    CubeFilterProgressCallback callback;
    void* userData;
    float start;
    float end;
};

inline constexpr int32_t kCubeFilterMaxMips = 17;

struct CubeMipChainSettings
{
    int32_t filterType;
    // An angle in degrees, or the specular power for the cosine power kernel.
    float filterValues[kCubeFilterMaxMips];
    int32_t passThrough;
    int32_t fixupType;
    int32_t fixupWidth;
    // Lower mips filter without fixup.
    int32_t firstFixupMip;
    // 0 or less: no limit.
    int32_t maxExtent;
    float extentFactor;
    bool useSolidAngle;
    CubeFilterProgressCallback progressCallback;
    void* progressUserData;
};

void BuildCubeFilterTable(float* table, int32_t size, int32_t filterType, float filterAngle, float specularPower);
void PrepareCubeFilter(CubeFilterProcessor& processor, int32_t filterType, int32_t size, float filterAngle, int32_t fixupType,
    float specularPower);
void FilterCubeTexel(const Vector3f& direction, float cosineThreshold, const CubeTexelBox boxes[6], const CubeFilterProcessor& processor,
    const CubeSurface source[6], float* out, int32_t filterType, bool useSolidAngle, float specularPower, const float* table);
void FilterCubeRows(const CubeSurface source[6], CubeSurface& destinationFace, int32_t face, int32_t firstRow, int32_t endRow,
    int32_t extent, int32_t filterType, float cosineThreshold, bool useSolidAngle, float specularPower, int32_t fixupType,
    const CubeFilterProcessor& processor);
void FilterCubeMap(const CubeSurface source[6], CubeSurface destination[6], float filterAngle, int32_t filterType, bool useSolidAngle,
    float specularPower, int32_t passThrough, int32_t fixupType, int32_t maxExtent, float extentFactor, CubeFilterProcessor& processor,
    const CubeFilterProgress& progress);
// Mip b is filtered from source set b - 1; mip 0 is a scaled copy of source set 0.
void FilterCubeMipChain(CubeSurface (*sources)[6], CubeSurface (*destinations)[6], int32_t mipCount, const CubeMipChainSettings& settings,
    float glossExponent);
void EvaluateSHBasis5(const Vector3f& direction, double out[25]);
void ComputeCubeIrradianceSH(const CubeSurface source[6], CubeSurface destination[6], bool useSolidAngle, int32_t fixupType,
    CubeFilterProcessor& processor);
