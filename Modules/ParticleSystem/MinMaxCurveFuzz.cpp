// Fuzz entry for the stored forms of the particle value types: byte 0 names the form (bits 0-1:
// MinMaxCurve, MinMaxGradient, the main settings), bit 2 the type-tree read (a tree blob follows)
// and bit 3 big-endian data; the rest is the data. Whatever is read is then evaluated, ranged,
// written and read back.
#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Testing/TransferBytes.h"
#include "Tools/DataWriter/ParticleStoredForms.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
struct MainStateHolder
{
    MainStateHolder() : state(kMemParticles) {}
    ParticleSystemMainState state;

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        state.Transfer(transfer);
    }
};

template<class T>
void Read(T& value, const TypeTree* tree, const std::vector<uint8_t>& bytes, bool bigEndian)
{
    if (tree != nullptr)
        ReadThroughTypeTree(value, *tree, "Base", bytes, bigEndian ? kSwapEndianOption : 0u);
    else if (bigEndian)
        ReadThroughTransfer<StreamReadTransferSwapped>(value, bytes);
    else
        ReadThroughTransfer(value, bytes);
}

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

template<class T>
void ReadAndExercise(T& value, const TypeTree* tree, const std::vector<uint8_t>& bytes, bool bigEndian)
{
    Read(value, tree, bytes, bigEndian);
    Exercise(value);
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
    const bool bigEndian = (flags & kParticleSeedBigEndian) != 0;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    const bool typeTree = (flags & kParticleSeedTypeTree) != 0;
    if (typeTree && !tree.ReadBlob(cursor, end, bigEndian))
        return 0;
    // An empty object leaves the cursor's block null, and its inline fast path would do arithmetic
    // on that null pointer; the reader itself is what this entry exercises.
    if (cursor == end)
        return 0;
    const std::vector<uint8_t> bytes(cursor, end);
    const TypeTree* stored = typeTree ? &tree : nullptr;
    switch (flags & kParticleSeedFormMask)
    {
        case kParticleSeedCurve:
        {
            MinMaxCurve curve(kMemParticles);
            ReadAndExercise(curve, stored, bytes, bigEndian);
            break;
        }
        case kParticleSeedGradient:
        {
            MinMaxGradient gradient(kMemParticles);
            ReadAndExercise(gradient, stored, bytes, bigEndian);
            break;
        }
        default:
        {
            MainStateHolder holder;
            ReadAndExercise(holder, stored, bytes, bigEndian);
            break;
        }
    }
    return 0;
}
