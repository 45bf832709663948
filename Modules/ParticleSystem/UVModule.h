// Texture-sheet animation: which frame each particle shows, a tile of a sheet of tilesX x tilesY
// tiles or one sprite of a list, from its age, start frame, cycles and row.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class ParticleSystemParticles;
class Renderer;

enum UVAnimationMode : int32_t
{
    kUVModeTileGrid = 0,
    kUVModeSpriteList = 1,
};

enum UVAnimationType : int32_t
{
    kUVAnimationEntireSheet = 0,
    kUVAnimationOneRow = 1,
};

// One entry of the sprite list: the sprite's instance id, 0 for an empty reference.
struct SpriteData
{
    static const char* GetTypeString() { return "SpriteData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t sprite = 0;
};

// Where a sprite frame lies in its texture (u, v min and max), how the quad shifts for the sprite's
// pivot and how it scales against the first usable sprite's width.
struct SpriteFrameRecord
{
    float uMin, vMin, uMax, vMax;
    float pivotOffsetX, pivotOffsetY;
    float sizeScaleX, sizeScaleY;
};

class UVModule : public ParticleSystemModule
{
public:
    explicit UVModule(MemLabel label);
    static const char* GetTypeString() { return "UVModule"; }

    // Off, every field at its default; the sprite list keeps only its first entry (one empty entry
    // when it was empty).
    void Reset();
    // The settings' ranges, field by field (the row index is left alone).
    void CheckConsistency();
    // The row index into 0 .. tilesY - 1: the particle system's own consistency check asks for it.
    void ClampRowIndex();
    // A curve's rule: scalar into [0, 0.9999], forms rebuilt, minScalar into [0, 0.9999].
    static void ClampFrameCurve(MinMaxCurve& curve);

    // Appends a sprite; the default list of one empty entry is replaced, not kept.
    void AddSprite(int32_t spriteInstanceID);

    // Every particle's frame value into frames (padded to whole groups of four), in [0, 1].
    void Update(const ParticleSystemParticles& particles, float* frames) const;

    // Main thread, before the geometry job: the sprite frame records, and the first usable sprite's
    // texture as "_MainTex" of the renderer's own property sheet (taken away again in any state
    // without a usable sprite).
    void UpdateSpriteData(Renderer& renderer);
    const dynamic_array<SpriteFrameRecord>& GetSpriteFrameRecords() const { return m_SpriteFrames; }
    bool IsSpriteTextureApplied() const { return m_SpriteTextureApplied; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t mode;
    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX;
    int32_t tilesY;
    int32_t animationType;
    int32_t rowIndex;
    float cycles;
    int32_t uvChannelMask;
    float flipU;
    float flipV;
    bool randomRow;
    dynamic_array<SpriteData> sprites;

private:
    void ReleaseSpriteTexture(Renderer& renderer);

    dynamic_array<SpriteFrameRecord> m_SpriteFrames;
    bool m_SpriteTextureApplied;
};
