// The active colour space that texture, material and lighting code asks for: 1 means linear.
// It comes from the player settings through a provider, absent (-1) until they exist.
#pragma once

enum ColorSpace : int
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

// Returns the player settings' active colour space; called only while they are present.
typedef int (*ActiveColorSpaceProvider)();

int GetActiveColorSpace();
// The player settings install their reader when they are created and remove it (null) when destroyed.
void SetActiveColorSpaceProvider(ActiveColorSpaceProvider provider);

// The decode instruction shaders apply to a texture whose data is encoded by its usage mode
// (plain, halved, RGBM, normals), for gamma (linear false) or linear data.
void ComputeHDRDecodeValues(int usageMode, bool linear, float out[4]);
// The same scaled by an intensity: for mode 0 the intensity itself (linearised in the linear
// colour space), for the doubled and RGBM modes scaled multipliers; a usage mode's plain values at 1.
void ComputeHDRDecodeValuesWithIntensity(int usageMode, bool linear, int colorSpace, float intensity, float out[4]);
