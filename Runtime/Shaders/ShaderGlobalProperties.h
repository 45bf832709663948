// Shader property values as scripts read and write them outside a material's own fields: the
// global sheet of the process-wide pass context, split from the device's built-in vectors and
// matrices by the tag bits of the name, and the array values of any sheet.
#pragma once

#include "Runtime/Shaders/PropertySheet.h"

#include <cstdint>

// The sheet every pass falls back to (the default pass context's).
PropertySheet& GetGlobalPropertySheet();

// A texture being destroyed leaves no global property naming its id: the global sheet's texture
// properties and the global textures read id 0 afterwards (their dimensions stay).
void ClearGlobalTextureReferences(uint32_t textureID);

// Values as stored, without colour-space conversion; a missing property reads as 0, a zero
// vector, the identity matrix or texture id 0.
float GetSheetFloat(const PropertySheet& sheet, int32_t name);
void GetSheetVector(const PropertySheet& sheet, int32_t name, float out[4]);
void GetSheetMatrix(const PropertySheet& sheet, int32_t name, float out[16]);
uint32_t GetSheetTextureID(const PropertySheet& sheet, int32_t name);

// The stored elements of an array property of that kind (float, vector or matrix), with their
// count; null and 0 for a missing property and for a plain value (set as one value, not as an
// array, though the sheet stores it as one element).
const uint8_t* FindSheetArray(const PropertySheet& sheet, int32_t name, PropertyKind kind, int32_t& outCount);
// A count scripts pass beside an array, cut to the elements available; 0 for 0 or less.
int32_t BoundArrayCount(int32_t count, uint32_t available);
// Sets count elements read from values, of which the caller has available; the count is cut to
// what is available, and the sheet cuts it further to its array limits (with their warnings).
void SetSheetArray(PropertySheet& sheet, int32_t name, PropertyKind kind, const void* values, uint32_t available, int32_t count);

// Ordinary names go to the global sheet (flags 0); built-in vector and matrix names to the calling
// thread's device values, which are then flagged changed. A tagged name past the built-in table
// is ignored on writes and reads as missing.
void SetGlobalFloatProperty(int32_t name, float value);
float GetGlobalFloatProperty(int32_t name);
void SetGlobalVectorProperty(int32_t name, const float value[4]);
void GetGlobalVectorProperty(int32_t name, float out[4]);
void SetGlobalMatrixProperty(int32_t name, const float value[16]);
void GetGlobalMatrixProperty(int32_t name, float out[16]);
