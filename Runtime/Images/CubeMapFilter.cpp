// Cube map convolution and spherical-harmonics irradiance.
#include "Runtime/Images/CubeMapFilter.h"

#include "Runtime/Images/ImageBlitter.h"
#include "Runtime/Images/ImageBuffer.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Filters cube maps by averaging the source texels around each output direction, and derives
    // diffuse irradiance through spherical harmonics. FilterCubeMipChain copies level 0 and
    // filters each later level from the source level before it. FilterCubeMap cuts a face into row
    // jobs, which run through the installed batch runner or inline and lead to FilterCubeRows and
    // FilterCubeTexel. They share a processor holding a kernel table and surfaces with each
    // texel's direction and solid angle; both must be built for the source size before filtering.
    // The irradiance path uses the surfaces only and rebuilds them itself.
    CubeFilterBatchRunner s_BatchRunner = nullptr;

    constexpr float kDegreesPerRadian = 57.295776f;
    constexpr int32_t kKernelTableSize = 4096;
    // Also the length of the job array in FilterCubeMap, so no face may be split into more jobs
    // than this.
    constexpr int32_t kMaxJobsPerFace = 64;

    // Rough angle of one texel in degrees: a face 64 texels wide gives atan(1/64), about 0.895.
    float TexelAngle(uint32_t size) { return std::atan2(1.0f, float(size)) * kDegreesPerRadian; }

    // Turns a full cone angle into a half-angle in degrees. The lower bound of one texel keeps
    // small cones from missing the texels altogether: at size 64, an angle of 1 becomes 0.5 and is
    // raised to about 0.895. An angle of 180 gives the upper bound, 90.
    float ClampFilterAngle(float angle, float texelAngle) { return std::min(90.0f, std::max(angle * 0.5f, texelAngle)); }

    // Settings shared by the jobs of one FilterCubeMap call. It holds pointers only, so surfaces
    // and processor must outlive the jobs; destination points to the array of six faces.
    struct FilterJobContext
    {
        const CubeSurface* source;
        CubeSurface* destination;
        int32_t extent;
        float cosineThreshold;
        int32_t filterType;
        bool useSolidAngle;
        float specularPower;
        int32_t passThrough;
        int32_t fixupType;
        const CubeFilterProcessor* processor;
    };

    // Rows firstRow up to but not including endRow of one face. Jobs of a batch cover separate
    // rows, so they do not write the same texels.
    struct FilterJob
    {
        int32_t face;
        int32_t firstRow;
        int32_t endRow;
        const FilterJobContext* context;
    };

    // userData is the start of the whole job array, and index picks the job.
    void RunFilterJob(void* userData, unsigned index)
    {
        const FilterJob& job = static_cast<const FilterJob*>(userData)[index];
        const FilterJobContext& c = *job.context;
        FilterCubeRows(c.source, c.destination[job.face], job.face, job.firstRow, job.endRow, c.extent, c.filterType, c.cosineThreshold,
            c.useSolidAngle, c.specularPower, c.fixupType, *c.processor);
    }

    // An installed runner has to finish all count jobs before it returns: the jobs and their
    // context live on the caller's stack, and the array is refilled for the next face.
    void RunBatch(CubeFilterJobFunction function, void* userData, int32_t count)
    {
        if (s_BatchRunner != nullptr)
        {
            s_BatchRunner(function, userData, count);
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            function(userData, unsigned(i));
    }

    // Factors of the clamped-cosine convolution divided by pi, chosen by band. Band l starts at
    // index l * l, so k = 6 lies in band 2 and gets 0.25; band 3 vanishes. Band 0 has factor 1,
    // which keeps a uniformly lit cube at its own brightness.
    float BandWeight(int32_t k)
    {
        if (k == 0)
            return 1.0f;
        if (k < 4)
            return 2.0f / 3.0f;
        if (k < 9)
            return 0.25f;
        if (k < 16)
            return 0.0f;
        return -1.0f / 24.0f;
    }
}

// Passing null goes back to running the jobs one after another on the calling thread.
void SetCubeFilterBatchRunner(CubeFilterBatchRunner runner)
{
    s_BatchRunner = runner;
}

CubeFilterBatchRunner GetCubeFilterBatchRunner()
{
    return s_BatchRunner;
}

// The table starts as zeros. Kernels read from it give zero weights until BuildCubeFilterTable has
// run, and FilterCubeTexel would then fall back to the nearest texel.
CubeFilterProcessor::CubeFilterProcessor() : kernelTable(new float[kKernelTableSize]), kernelTableSize(kKernelTableSize)
{
    std::fill(kernelTable, kernelTable + kernelTableSize, 0.0f);
}

CubeFilterProcessor::~CubeFilterProcessor()
{
    delete[] kernelTable;
}

// Samples the kernel over the cosine, not the angle: entry i stands for cosine i / (n - 1), from 0
// at a right angle to 1 straight ahead. angle is the half-angle in degrees.
void BuildCubeFilterTable(float* table, int32_t n, int32_t type, float angle, float power)
{
    const float theta = angle * float(M_PI) / 180.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const float c = n > 1 ? float(i) / float(n - 1) : 1.0f;
        switch (type)
        {
            case kCubeFilterCone:
                // Falls linearly with the angle from 1 at the centre to 0 at theta; with theta at
                // 60 degrees, a texel 30 degrees away gets 0.5.
                table[i] = std::max(0.0f, (theta - std::acos(c)) / theta);
                break;
            case kCubeFilterAngularGaussian:
            {
                // The half-angle spans three sigmas, so the weight at the cone's edge is
                // exp(-4.5), about 0.011.
                const float sigma = theta / 3.0f;
                const float k = 1.0f / (2.0f * sigma * sigma);
                const float a = std::acos(c);
                table[i] = std::exp(-a * a * k);
                break;
            }
            case kCubeFilterTabulatedCosinePower:
                table[i] = std::pow(c, power);
                break;
            // Other kernels do not read the table, so its old content may stay.
            default:
                break;
        }
    }
}

// Readies the processor for a single FilterCubeMap call, which builds neither table nor surfaces
// itself. size must be the source's face size, and the type, angle, fixup and power must match
// those given to that call.
void PrepareCubeFilter(CubeFilterProcessor& processor, int32_t type, int32_t size, float angle, int32_t fixup, float power)
{
    const float filterAngle = ClampFilterAngle(angle, TexelAngle(uint32_t(size)));
    BuildCubeFilterTable(processor.kernelTable, processor.kernelTableSize, type, filterAngle, power);
    BuildCubeNormalizer(size, processor.surfaces, fixup);
}

void FilterCubeTexel(const Vector3f& d, float threshold, const CubeTexelBox boxes[6], const CubeFilterProcessor& processor,
    const CubeSurface source[6], float* out, int32_t type, bool useSolidAngle, float power, const float* table)
{
    const uint32_t channels = std::min(source[0].channelCount, 4u);
    // Summed in double, since a wide cone adds up very many small float contributions.
    double sums[4] = {};
    double weightSum = 0.0;
    const int32_t last = processor.kernelTableSize - 1;
    for (int32_t face = 0; face < 6; ++face)
    {
        const CubeTexelBox& box = boxes[face];
        if (box.IsEmpty())
            continue;
        // Box limits are inclusive on both ends.
        for (int32_t y = box.minY; y <= box.maxY; ++y)
            for (int32_t x = box.minX; x <= box.maxX; ++x)
            {
                const float* n = processor.surfaces[face].TexelPointer(uint32_t(x), uint32_t(y));
                // The dot product of two unit directions is the cosine of the angle between them,
                // which is what the threshold and the table work on.
                const float c = n[0] * d.x + n[1] * d.y + n[2] * d.z;
                float w;
                if (type == kCubeFilterCosinePower)
                {
                    // Texels at or behind the right angle are dropped even if the threshold lets
                    // them in, because pow of a negative base with a fractional exponent is not a
                    // number.
                    if (c < threshold || c <= 0.0f)
                        continue;
                    // This kernel applies the solid angle whatever useSolidAngle says; the kernels
                    // below obey the flag.
                    w = std::pow(c, power) * n[3];
                }
                else
                {
                    if (c < threshold)
                        continue;
                    w = useSolidAngle ? n[3] : 1.0f;
                    // The cosine is scaled to the table and cut to an index: with last = 4095, 0.5
                    // gives 2047. The clamp catches cosines that are negative or that rounding
                    // pushed just above 1.
                    if (type == kCubeFilterCone || type == kCubeFilterAngularGaussian || type == kCubeFilterTabulatedCosinePower)
                        w *= table[std::clamp(int32_t(c * float(last)), 0, last)];
                    else if (type == kCubeFilterCosine)
                        w = c > 0.0f ? w * c : 0.0f;
                }
                const float* s = source[face].TexelPointer(uint32_t(x), uint32_t(y));
                for (uint32_t k = 0; k < channels; ++k)
                    sums[k] += double(w) * s[k];
                weightSum += w;
            }
    }
    // Dividing by the summed weights makes this an average, so a source of one color stays that
    // color whatever the kernel.
    if (weightSum != 0.0)
    {
        for (uint32_t k = 0; k < channels; ++k)
            out[k] = float(sums[k] / weightSum);
        return;
    }
    // No texel had any weight, so the texel straight along d is used instead of dividing by zero.
    const float* nearest = CubeDirectionToTexelPointer(d, source);
    for (uint32_t k = 0; k < channels; ++k)
        out[k] = nearest[k];
}

void FilterCubeRows(const CubeSurface source[6], CubeSurface& destination, int32_t face, int32_t firstRow, int32_t endRow, int32_t extent,
    int32_t type, float threshold, bool useSolidAngle, float power, int32_t fixup, const CubeFilterProcessor& processor)
{
    const int32_t s = int32_t(destination.width);
    const int32_t sourceSize = int32_t(source[0].width);
    // Limited by both surfaces and by the four entries of texel; further destination channels are
    // left untouched.
    const uint32_t channels = std::min({destination.channelCount, source[0].channelCount, 4u});
    CubeTexelBox boxes[6];
    for (int32_t y = firstRow; y < endRow; ++y)
        for (int32_t x = 0; x < s; ++x)
        {
            const Vector3f d = CubeTexelToDirection(face, x, y, s, fixup);
            // The boxes are reused, so the previous texel's ranges have to go before new ones are
            // determined. The boxes only narrow the search; the cosine threshold makes the exact
            // cut.
            ClearCubeTexelBoxes(boxes);
            DetermineCubeFilterExtents(d, sourceSize, extent, boxes);
            float texel[4];
            FilterCubeTexel(d, threshold, boxes, processor, source, texel, type, useSolidAngle, power, processor.kernelTable);
            float* out = destination.TexelPointer(uint32_t(x), uint32_t(y));
            for (uint32_t k = 0; k < channels; ++k)
                out[k] = texel[k];
        }
}

void FilterCubeMap(const CubeSurface source[6], CubeSurface destination[6], float angle, int32_t type, bool useSolidAngle, float power,
    int32_t passThrough, int32_t fixup, int32_t maxExtent, float factor, CubeFilterProcessor& processor, const CubeFilterProgress& progress)
{
    const float texelAngle = TexelAngle(source[0].height);
    const float filterAngle = ClampFilterAngle(angle, texelAngle);
    // Half-width of the search box in source texels. At size 64, an angle of 20 and a factor of 1
    // give 10 / 0.895, about 11.2, so 12. A larger factor shrinks the box and so limits the texels
    // looked at.
    int32_t extent = int32_t(std::ceil(filterAngle / (texelAngle * factor)));
    // Zero or less means no upper limit.
    if (maxExtent > 0)
        extent = std::min(extent, maxExtent);
    extent = std::max(extent, 1);
    // Texels whose cosine lies below this are outside the cone; a half-angle of 90 gives about 0,
    // a whole hemisphere.
    const float threshold = std::cos(filterAngle * float(M_PI / 180.0));
    const FilterJobContext context{source, destination, extent, threshold, type, useSolidAngle, power, passThrough, fixup, &processor};
    FilterJob jobs[kMaxJobsPerFace];
    for (int32_t face = 0; face < 6; ++face)
    {
        const int32_t rows = int32_t(destination[face].height);
        int32_t count = 0;
        if (rows > kMaxJobsPerFace - 1)
        {
            // The first job takes the remainder as well.
            const int32_t each = rows / kMaxJobsPerFace;
            // With 130 rows each is 2, so the first job takes 130 - 63 * 2 = 4 rows and the other
            // 63 take 2, which covers the face exactly.
            int32_t first = 0;
            for (; count < kMaxJobsPerFace; ++count)
            {
                const int32_t take = count == 0 ? rows - (kMaxJobsPerFace - 1) * each : each;
                jobs[count] = FilterJob{face, first, first + take, &context};
                first += take;
            }
        }
        else
        {
            // Smaller faces get one job per row, which fits the array because rows is below its
            // length here.
            for (; count < rows; ++count)
                jobs[count] = FilterJob{face, count, count + 1, &context};
        }
        if (count > 0)
            RunBatch(RunFilterJob, jobs, count);
        // Reported after a whole face, scaled into the caller's range: the third face reaches the
        // middle between start and end.
        if (progress.callback != nullptr)
            progress.callback(progress.start + (float(face + 1) / 6.0f) * (progress.end - progress.start), progress.userData);
    }
}

void FilterCubeMipChain(CubeSurface (*sources)[6], CubeSurface (*destinations)[6], int32_t mipCount, const CubeMipChainSettings& settings,
    float glossExponent)
{
    CubeFilterProcessor processor;
    // Levels beyond the fixed maximum are not filtered, though progress is still measured against
    // the full mipCount.
    const int32_t count = std::min(mipCount, kCubeFilterMaxMips);
    for (int32_t b = 0; b < count; ++b)
    {
        const CubeFilterProgress progress{settings.progressCallback, settings.progressUserData, float(b) / float(mipCount),
            float(b + 1) / float(mipCount)};
        const float v = settings.filterValues[b];
        float angle, power;
        if (settings.filterType == kCubeFilterCosinePower)
        {
            // The angle is halved later, so 180 opens the whole hemisphere and the exponent alone
            // shapes the lobe.
            angle = 180.0f;
            power = std::min(v, 4096.0f);
        }
        else
        {
            angle = v;
            // Derives an exponent from the angle: with glossExponent 1, 90 degrees gives g = 0.5
            // and power 2 / 0.0625 - 2 = 30, while 180 degrees gives g = 1 and power 0.
            const float g = std::pow(v / 180.0f, 1.0f / glossExponent);
            power = 2.0f / (g * g * g * g) - 2.0f;
        }
        const int32_t fixup = b >= settings.firstFixupMip ? settings.fixupType : kCubeEdgeFixupNone;
        // Level 0 is copied, not filtered. The surfaces are wrapped as float images with 16 bytes
        // a texel, so both sides must hold four floats per texel; the bilinear blit handles
        // differing sizes. The progress callback is not called for this level.
        if (b == 0)
        {
            for (int32_t face = 0; face < 6; ++face)
            {
                const CubeSurface& from = sources[0][face];
                CubeSurface& to = destinations[0][face];
                ImageBuffer source{TextureFormat::kARGBFloat, int32_t(from.width), int32_t(from.height), int32_t(from.width * 16),
                    reinterpret_cast<uint8_t*>(from.pixels)};
                ImageBuffer destination{TextureFormat::kARGBFloat, int32_t(to.width), int32_t(to.height), int32_t(to.width * 16),
                    reinterpret_cast<uint8_t*>(to.pixels)};
                destination.BlitFrom(source, kBlitModeBilinear);
            }
            continue;
        }
        const uint32_t sourceSize = sources[b - 1][0].width;
        // Table and surfaces depend on the angle and on the source size, so they are rebuilt for
        // each level before filtering. The clamp repeats the one in FilterCubeMap so that table
        // and threshold agree.
        BuildCubeFilterTable(processor.kernelTable, processor.kernelTableSize, settings.filterType,
            ClampFilterAngle(angle, TexelAngle(sourceSize)), power);
        BuildCubeNormalizer(int32_t(sourceSize), processor.surfaces, fixup);
        FilterCubeMap(sources[b - 1], destinations[b], angle, settings.filterType, settings.useSolidAngle, power, settings.passThrough, fixup,
            settings.maxExtent, settings.extentFactor, processor, progress);
        // Works across all six faces, so it has to wait until the last one is filtered.
        FixupCubeEdges(destinations[b], fixup, settings.fixupWidth);
    }
}

// Real spherical harmonics of bands 0 to 4, stored at l * l + l + m. The polynomials hold for unit
// vectors only, since terms such as 3 * z2 - 1 assume a length of 1. Functions with odd m carry a
// minus sign; it cancels out because projection and reconstruction both use this function.
void EvaluateSHBasis5(const Vector3f& direction, double out[25])
{
    const double x = direction.x, y = direction.y, z = direction.z;
    const double r = std::sqrt(M_PI);
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    out[0] = 1.0 / (2.0 * r);
    out[1] = -std::sqrt(3.0) / (2.0 * r) * y;
    out[2] = std::sqrt(3.0) / (2.0 * r) * z;
    out[3] = -std::sqrt(3.0) / (2.0 * r) * x;
    out[4] = std::sqrt(15.0) / (2.0 * r) * x * y;
    out[5] = -std::sqrt(15.0) / (2.0 * r) * y * z;
    out[6] = std::sqrt(5.0) / (4.0 * r) * (3.0 * z2 - 1.0);
    out[7] = -std::sqrt(15.0) / (2.0 * r) * x * z;
    out[8] = std::sqrt(15.0) / (4.0 * r) * (x2 - y2);
    out[9] = std::sqrt(70.0) / (8.0 * r) * (y * y2 - 3.0 * x2 * y);
    out[10] = std::sqrt(105.0) / (2.0 * r) * x * y * z;
    out[11] = -std::sqrt(42.0) / (8.0 * r) * y * (5.0 * z2 - 1.0);
    out[12] = std::sqrt(7.0) / (4.0 * r) * z * (5.0 * z2 - 3.0);
    out[13] = -std::sqrt(42.0) / (8.0 * r) * x * (5.0 * z2 - 1.0);
    out[14] = std::sqrt(105.0) / (4.0 * r) * (x2 - y2) * z;
    out[15] = -std::sqrt(70.0) / (8.0 * r) * (x * x2 - 3.0 * x * y2);
    out[16] = 3.0 * std::sqrt(35.0) / (4.0 * r) * x * y * (x2 - y2);
    out[17] = -3.0 * std::sqrt(70.0) / (8.0 * r) * (3.0 * x2 * y - y * y2) * z;
    out[18] = 3.0 * std::sqrt(5.0) / (4.0 * r) * x * y * (7.0 * z2 - 1.0);
    out[19] = -3.0 * std::sqrt(10.0) / (8.0 * r) * y * z * (7.0 * z2 - 3.0);
    out[20] = 3.0 / (16.0 * r) * (35.0 * z2 * z2 - 30.0 * z2 + 3.0);
    out[21] = -3.0 * std::sqrt(10.0) / (8.0 * r) * x * z * (7.0 * z2 - 3.0);
    out[22] = 3.0 * std::sqrt(5.0) / (8.0 * r) * (x2 - y2) * (7.0 * z2 - 1.0);
    out[23] = -3.0 * std::sqrt(70.0) / (8.0 * r) * (x * x2 - 3.0 * x * y2) * z;
    out[24] = 3.0 * std::sqrt(35.0) / (16.0 * r) * (x2 * x2 - 6.0 * x2 * y2 + y2 * y2);
}

// Projects the source onto 25 coefficients per channel, then evaluates them for each destination
// direction with the cosine weights of BandWeight.
void ComputeCubeIrradianceSH(const CubeSurface source[6], CubeSurface destination[6], bool useSolidAngle, int32_t fixup,
    CubeFilterProcessor& processor)
{
    BuildCubeNormalizer(int32_t(source[0].width), processor.surfaces, fixup);
    double coefficients[4][25] = {};
    double weightSum = 0.0;
    const uint32_t sourceChannels = source[0].channelCount;
    double basis[25];
    for (int32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < source[face].height; ++y)
            for (uint32_t x = 0; x < source[face].width; ++x)
            {
                const float* n = processor.surfaces[face].TexelPointer(x, y);
                const float* s = source[face].TexelPointer(x, y);
                const double w = useSolidAngle ? n[3] : 1.0;
                EvaluateSHBasis5(Vector3f(n[0], n[1], n[2]), basis);
                // Missing color channels count as 0 and a missing fourth channel as 1.
                const double value[4] = {sourceChannels > 0 ? s[0] : 0.0, sourceChannels > 1 ? s[1] : 0.0, sourceChannels > 2 ? s[2] : 0.0,
                    sourceChannels >= 4 ? s[3] : 1.0};
                for (int32_t c = 0; c < 4; ++c)
                    for (int32_t k = 0; k < 25; ++k)
                        coefficients[c][k] += basis[k] * value[c] * w;
                weightSum += w;
            }
    // Without any weight the destination is left as it was.
    if (weightSum == 0.0)
        return;
    // Scales the weights to add up to the sphere's area, 4 pi. Unweighted faces of 16x16 have 1536
    // texels, so each then counts for about 0.0082.
    const double scale = 4.0 * M_PI / weightSum;
    for (auto& channel : coefficients)
        for (double& coefficient : channel)
            coefficient *= scale;

    // The surfaces must now match the destination's size. They stay that way after the return, so
    // filtering with this processor needs them built again.
    BuildCubeNormalizer(int32_t(destination[0].width), processor.surfaces, fixup);
    for (int32_t face = 0; face < 6; ++face)
    {
        const uint32_t channels = destination[face].channelCount;
        for (uint32_t y = 0; y < destination[face].height; ++y)
            for (uint32_t x = 0; x < destination[face].width; ++x)
            {
                const float* n = processor.surfaces[face].TexelPointer(x, y);
                EvaluateSHBasis5(Vector3f(n[0], n[1], n[2]), basis);
                float value[4] = {};
                for (int32_t c = 0; c < 4; ++c)
                    for (int32_t k = 0; k < 25; ++k)
                        value[c] += float(coefficients[c][k] * basis[k]) * BandWeight(k);
                float* out = destination[face].TexelPointer(x, y);
                for (uint32_t c = 0; c < std::min(channels, 3u); ++c)
                    out[c] = value[c];
                // The fourth channel is written only where the surface has one.
                if (channels >= 4)
                    out[3] = value[3];
            }
    }
}
