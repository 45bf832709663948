// The noise module's preview: the field's first derivative over 5 units in each direction as grey
// values, in bands of 12 rows run as one job group, then uploaded into the caller's texture.
#include "Modules/ParticleSystem/NoiseModule.h"

#include "Modules/ParticleSystem/CurlNoise.h"
#include "Modules/ParticleSystem/NoiseModuleKernel.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>

namespace
{
// Draws a greyscale picture of the noise field on the CPU. GeneratePreviewTexture picks a job
// function by quality, RunPreviewJobs cuts the image into bands, and each band evaluates the
// gradient for four columns at a time. The jobs share one pixel buffer and read the same module,
// but write to disjoint rows, so they need no lock. Both the buffer and the band records are
// temporary blocks, so the group has to finish before either goes out of scope, and the upload
// comes after that.
constexpr int32_t kPreviewBandRows = 12;

// One band of 12 rows of the image.
struct PreviewBandJobData
{
    const NoiseModule* module;
    uint32_t firstRow;
    uint32_t width;
    uint32_t height;
    ColorRGBAf* pixels;
};

// A NaN fails the first comparison and comes back as 0, so the result stays within 0 to 1 for
// whatever the field yields.
inline float Saturate(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The stack is realigned on entry because the SSE loads and stores on the 16-byte arrays below
// fault on a misaligned address.
template<int kDimension>
__attribute__((force_align_arg_pointer)) void PreviewBandJob(void* userData)
{
    const PreviewBandJobData& band = *static_cast<const PreviewBandJobData*>(userData);
    const NoiseModule& m = *band.module;
    // The floor keeps the reciprocal finite: a frequency of 0 gives invF = 1e6 instead of
    // infinity.
    const float f = m.frequency > 1e-6f ? m.frequency : 1e-6f;
    const float invF = 1.0f / f;
    const MinMaxCurve* strengths[3] = {&m.strength, &m.strengthY, &m.strengthZ};
    NoiseJobCurve remaps[3] = {NoiseJobCurve(m.remap), NoiseJobCurve(m.remapY), NoiseJobCurve(m.remapZ)};
    const NoiseLanes frequency{{f, f, f, f}};
    const NoiseLanes scale{{m.octaveScale, m.octaveScale, m.octaveScale, m.octaveScale}};
    const NoiseLanes multiplier{{m.octaveMultiplier, m.octaveMultiplier, m.octaveMultiplier, m.octaveMultiplier}};
    // Zero for widths below 3, hence the test before dividing by it. The axis comes from the first
    // column of a group and holds for its four lanes: at width 8 a third is 2, so the group at
    // column 4 takes 4 / 2 = axis 2 and axis 1 is not drawn.
    const uint32_t third = band.width / 3;
    // Whole groups of four columns only, so nothing past a row is written.
    for (uint32_t r = band.firstRow; r < band.firstRow + uint32_t(kPreviewBandRows) && r < band.height; ++r)
        for (uint32_t k = 0; k + 4 <= band.width; k += 4)
        {
            uint32_t axis = 0;
            if (m.separateAxes && third > 0)
                axis = k / third < 2 ? k / third : 2;
            // Damping divides by the frequency a second time: strength 1 at frequency 0.5 gives 1
            // * 2 * 2 = 4 with damping and 2 without. The strength enters through its scalar
            // alone, not as an evaluated curve.
            const float a = strengths[axis]->scalar * invF * (m.damping ? invF : 1.0f);
            NoiseCoordinates at;
            for (int lane = 0; lane < 4; ++lane)
            {
                at.c[0].v[lane] = 5.0f * float(k + uint32_t(lane)) / float(band.width);
                at.c[1].v[lane] = 5.0f * float(r) / float(band.height);
                at.c[2].v[lane] = 0.0f;
                // The scroll moves the last coordinate the field uses, so 1D noise slides
                // sideways, 2D noise slides along the rows and 3D noise moves through depth. The
                // factor 5 matches the image's span: an offset of 0.2 is one unit.
                at.c[kDimension - 1].v[lane] += 5.0f * m.scrollOffset;
            }
            NoiseGradientResult q;
            if constexpr (kDimension == 1)
                FractalNoiseGradient1D(q, at, frequency, m.octaves, scale, multiplier);
            else if constexpr (kDimension == 2)
                FractalNoiseGradient2D(q, at, frequency, m.octaves, scale, multiplier);
            else
                FractalNoiseGradient3D(q, at, frequency, m.octaves, scale, multiplier);
            alignas(16) float v[4];
            for (int lane = 0; lane < 4; ++lane)
                v[lane] = a * q.d[0].v[lane];
            if (m.remapEnabled)
            {
                alignas(16) float t[4];
                for (int lane = 0; lane < 4; ++lane)
                    t[lane] = Saturate(0.5f * v[lane] + 0.5f);
                // The curve is sampled at 0.5 for a zero derivative and returns a signed value
                // again, which the grey mapping below expects.
                _mm_store_ps(v, remaps[axis].Evaluate4(_mm_load_ps(t), _mm_set1_ps(1.0f)));
            }
            for (int lane = 0; lane < 4; ++lane)
            {
                // Zero becomes mid grey 0.5, while -1 and below turn black and 1 and above turn
                // white.
                const float g = Saturate(0.5f * v[lane] + 0.5f);
                band.pixels[size_t(r) * band.width + k + uint32_t(lane)] = ColorRGBAf(g, g, g, 1.0f);
            }
        }
}

// Splits the rows into whole bands of 12 and runs them as one group, awaited here.
void RunPreviewJobs(JobFunction entry, const NoiseModule& module, uint32_t width, uint32_t height, ColorRGBAf* pixels)
{
    // The division drops the remainder: 30 rows give 2 bands, and rows 24 to 29 keep their cleared
    // value.
    const size_t bands = height / uint32_t(kPreviewBandRows);
    if (bands == 0)
        return;
    NoiseTempBlock block(bands * sizeof(PreviewBandJobData));
    PreviewBandJobData* data = static_cast<PreviewBandJobData*>(block.Get());
    if (data == nullptr)
        return;
    for (size_t i = 0; i < bands; ++i)
        data[i] = PreviewBandJobData{&module, uint32_t(i) * uint32_t(kPreviewBandRows), width, height, pixels};
    RunNoiseJobGroup(entry, data, sizeof(PreviewBandJobData), bands);
}
} // namespace

// An empty texture or a failed allocation leaves the texture as it was. An unknown quality is
// logged, yet the cleared image is still uploaded, so the result is transparent black.
void NoiseModule::GeneratePreviewTexture(Texture2D& texture) const
{
    const int32_t width = texture.GetDataWidth();
    const int32_t height = texture.GetDataHeight();
    if (width <= 0 || height <= 0)
        return;
    const size_t count = size_t(width) * size_t(height);
    const size_t bytes = count * sizeof(ColorRGBAf);
    NoiseTempBlock image(bytes);
    void* memory = image.Get();
    if (memory == nullptr)
        return;
    // Cleared first: the bands fill only whole bands of rows and groups of columns, and the rest of
    // the image must not reach the texture uninitialised.
    std::memset(memory, 0, bytes);
    ColorRGBAf* pixels = static_cast<ColorRGBAf*>(memory);
    switch (quality)
    {
        case 0: RunPreviewJobs(&PreviewBandJob<1>, *this, uint32_t(width), uint32_t(height), pixels); break;
        case 1: RunPreviewJobs(&PreviewBandJob<2>, *this, uint32_t(width), uint32_t(height), pixels); break;
        case 2: RunPreviewJobs(&PreviewBandJob<3>, *this, uint32_t(width), uint32_t(height), pixels); break;
        default: ReportLogEntry(kNoiseDimensionError, 0, __FILE__, __LINE__, kLogModeError); break;
    }
    // Reading the buffer here needs no further wait, since RunPreviewJobs returns after its group
    // is done.
    texture.SetPixels(0, 0, width, height, int32_t(count), pixels, 0, 0);
    texture.Apply(false, false);
}
