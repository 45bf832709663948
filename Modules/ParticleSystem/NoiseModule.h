// Noise: a curl-noise field that moves, turns and resizes the particles. The step adds the field to
// animatedVelocity in jobs of up to 500 particles (run from the system's update and awaited there),
// records it in noiseSum and noiseImpulse when those arrays exist, and the size stage scales sizes
// by the recorded impulse. A preview draws the field into a texture.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ParticleSystemMainState;
class ParticleSystemParticles;
class Texture2D;

inline constexpr const char kNoiseDimensionError[] = "Unexpected number of dimensions passed to particle noise";

class NoiseModule : public ParticleSystemModule
{
public:
    explicit NoiseModule(MemLabel label);
    static const char* GetTypeString() { return "NoiseModule"; }

    // Off, every field at its default (the remap curves the straight line from (0, -1) to (1, 1)).
    void Reset();
    // The noise starts its scrolling again.
    void ResetScrollOffset() { scrollOffset = 0.0f; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The stored fields' clamps, run after every transfer and binding write.
    void ClampSettings();

    // Advances the scroll (when advanceScroll) and adds the field to particles [first, end);
    // deltaTimes holds the step four times. Returns when every job is done.
    void Update(const ParticleSystemMainState& main, ParticleSystemParticles& particles, size_t first, size_t end, float playbackTime,
        const float deltaTimes[4], bool advanceScroll);
    // The size stage's step: size = max(0, amount * 0.5 * impulse + 1) * base, the base being size
    // when a size module wrote it this step, else startSize.
    void UpdateSize(ParticleSystemParticles& particles, bool sizesWritten, size_t first, size_t end) const;
    // Draws the field over 5 units in each direction as grey values and uploads them.
    void GeneratePreviewTexture(Texture2D& texture) const;

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    float frequency;
    bool separateAxes;
    bool damping;
    int32_t octaves;
    float octaveMultiplier;
    float octaveScale;
    int32_t quality;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled;
    MinMaxCurve positionAmount;
    MinMaxCurve rotationAmount;
    MinMaxCurve sizeAmount;
    // Runtime only: how far the field has scrolled since the system was loaded or reseeded.
    float scrollOffset = 0.0f;
};

// Tests watch the job split: called at the start of every noise job with its range and whether it
// runs on the thread that called Update; null (the default) watches nothing.
typedef void (*NoiseJobObserver)(size_t first, size_t end, bool onCallingThread);
void SetNoiseJobObserverForTests(NoiseJobObserver observer);
// The three offset draws of a system seeded with seed (each in [0, 1]; the field shifts by 100 times
// them).
void GetNoiseOffsetDraws(uint32_t seed, float out[3]);
