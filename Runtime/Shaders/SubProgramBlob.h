// Reading a compiled program variant from its self-describing blob (the shader's per-platform
// data) into a fresh SerializedSubProgram: keywords, code, channel bindings, constant buffers
// with their parameters and structs, and resource bindings.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstddef>
#include <cstdint>

struct SerializedSubProgram;

// Blobs of this version or older are refused.
inline constexpr uint32_t kSubProgramBlobMinimumVersion = 201609010u;
// Versions above this carry a struct section after every constant-buffer record.
inline constexpr uint32_t kSubProgramBlobStructsAfter = 201703279u;
// Versions above this carry a multisampled word on texture bindings.
inline constexpr uint32_t kSubProgramBlobMultisampledAfter = 201708219u;

// The caller reports a null result with this, formatted with the shader's name.
inline constexpr const char* kSubProgramBlobLoadFailedMessage = "Failed to load GpuProgram from binary shader data in '%s'.";

// The record read from [begin, end), owned by the caller (DeleteSubProgramFromBlob), with the
// offset of the first code byte from begin; null when the blob is truncated or malformed.
SerializedSubProgram* ReadSubProgramBlob(const uint8_t* begin, const uint8_t* end, size_t& outCodeOffset);
void DeleteSubProgramFromBlob(SerializedSubProgram* program);
// The program type word, or 0 when the blob is shorter than 8 bytes or its version is refused.
uint32_t PeekSubProgramBlobType(const uint8_t* begin, const uint8_t* end);
// One length-prefixed, 4-byte padded string at cursor (which must be within [.., end]); false
// without moving the cursor when the length or its padding runs past end.
bool ReadBlobString(const uint8_t*& cursor, const uint8_t* end, EngineString& out);
