// Fuzz entry for the stored forms of the particle value types: byte 0 names the form (bits 0-1:
// MinMaxCurve, MinMaxGradient, the main settings), bit 2 the type-tree read (a tree blob follows)
// and bit 3 big-endian data; the rest is the data. Whatever is read is then evaluated, ranged,
// written and read back.
#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace ParticleTest;

namespace
{
void Exercise(MinMaxCurve& curve)
{
    const float t[4] = {-0.5f, 0.0f, 0.5f, 1.5f};
    const float r[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    float out[4];
    curve.Evaluate4(t, r, out);
    curve.GetValueRange();
    curve.GetIntegralRange();
    curve.GetDoubleIntegralRange();
    curve.SupportsSegmentedPolynomials();
    const std::vector<uint8_t> written = WriteThroughTransfer(curve);
    MinMaxCurve again(kMemParticles);
    ReadThroughTransfer(again, written);
    if (again.minMaxState != curve.minMaxState)
        abort();
}

void Exercise(MinMaxGradient& gradient)
{
    const float t[4] = {-0.5f, 0.0f, 0.5f, 1.5f};
    const float r[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    ColorRGBA8 out[4];
    gradient.Evaluate4(t, r, out);
    gradient.EvaluateTwoGradients4(t, r, out);
    BakedGradient slots[2];
    gradient.BuildFastGradients(slots);
    const std::vector<uint8_t> written = WriteThroughTransfer(gradient);
    MinMaxGradient again(kMemParticles);
    ReadThroughTransfer(again, written);
    if (again.minMaxState != gradient.minMaxState)
        abort();
}

void Exercise(MainStateHolder& holder)
{
    ParticleSystemMainState& state = holder.state;
    // Every field within its limits after any read.
    if (!(state.lengthInSec >= ParticleSystemMainState::kMinLengthInSec && state.lengthInSec <= ParticleSystemMainState::kMaxLengthInSec))
        abort();
    if (!(state.simulationSpeed >= 0.0f && state.simulationSpeed <= ParticleSystemMainState::kMaxSimulationSpeed))
        abort();
    if (state.stopAction < 0 || state.stopAction > 3 || state.moveWithTransform < 0 || state.moveWithTransform > 2 || state.scalingMode < 0 || state.scalingMode > 2)
        abort();
    if (!(state.startDelay.scalar >= 0.0f) || !(state.startDelay.minScalar >= 0.0f))
        abort();
    Exercise(state.startDelay);
    state.CheckConsistency();
    WriteThroughTransfer(holder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = false;
    if (!registered)
    {
        // The main settings' reference type takes the class's registered name.
        EnsureEngineClassesNumbered();
        registered = true;
    }
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const uint8_t* end = data + size;
    switch (flags & kParticleSeedFormMask)
    {
        case kParticleSeedCurve:
        {
            MinMaxCurve curve(kMemParticles);
            if (ReadSeedData(curve, flags, data + 1, end))
                Exercise(curve);
            break;
        }
        case kParticleSeedGradient:
        {
            MinMaxGradient gradient(kMemParticles);
            if (ReadSeedData(gradient, flags, data + 1, end))
                Exercise(gradient);
            break;
        }
        default:
        {
            MainStateHolder holder;
            if (ReadSeedData(holder, flags, data + 1, end))
                Exercise(holder);
            break;
        }
    }
    return 0;
}
