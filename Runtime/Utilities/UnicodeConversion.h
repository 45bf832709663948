// Conversions between UTF-8, UTF-16 and UTF-32 text: cursor-based converters with exact rules for
// ill-formed input, and convenience forms over pointers, dynamic_array and EngineString.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

class EngineString;

// Scoped: the short names would clash in the global namespace.
enum class ConversionResult
{
    Complete = 0,
    SourceTruncated = 1,
    TargetFull = 2,
    Illegal = 3,
};

// Cursor converters: both cursors advance past what was converted; the input cursor stops on the
// first unit or lead byte that was not. The UTF-8 readers write at most one unit per input byte
// and never check room (the caller provides one unit per byte).
ConversionResult ConvertUTF8SequenceToUTF16(const char** cursor, const char* end, uint16_t** out);
ConversionResult ConvertUTF8SequenceToUTF32(const char** cursor, const char* end, uint32_t** out);
ConversionResult ConvertUTF16SequenceToUTF8(const uint16_t** cursor, const uint16_t* end, char** out, const char* outEnd, bool lenient);
ConversionResult ConvertUTF32SequenceToUTF8(const uint32_t** cursor, const uint32_t* end, char** out, const char* outEnd);

// out has room for length units; false (count 0) for ill-formed input; a cut last sequence is dropped.
bool ConvertUTF8ToUTF16(const char* utf8, int length, uint16_t* out, int* outCount);
bool ConvertUTF8ToUTF16Array(const char* utf8, int length, dynamic_array<uint16_t>* out);
bool ConvertUTF8ToUTF16Array(const EngineString& utf8, dynamic_array<uint16_t>* out);
// out has room for 4 x count bytes. Lone surrogates are encoded by themselves.
bool ConvertUTF16ToUTF8(const uint16_t* units, int count, char* out, int* outBytes);
bool ConvertUTF16ToUTF8String(const uint16_t* units, int count, EngineString* out);
bool ConvertUTF16ToUTF8String(const dynamic_array<uint16_t>& units, EngineString* out);

bool ConvertUTF8ToUTF32(const char* utf8, int length, uint32_t* out, int* outCount);
bool ConvertUTF8ToUTF32Array(const EngineString& utf8, dynamic_array<uint32_t>* out);
bool ConvertUTF32ToUTF8(const uint32_t* values, int count, char* out, int* outBytes);
bool ConvertUTF32ToUTF8String(const dynamic_array<uint32_t>& values, EngineString* out);

// Structural test only: accepts surrogate code points and four-byte values up to 0x1FFFFF.
bool IsValidUTF8(const char* data, size_t length);

bool IsUTF16ASCII(const uint16_t* units, int count);
// Copies units as bytes; false at the first unit of 128 or more (earlier bytes are written). No terminator.
bool ConvertUTF16ToASCII(char* out, const uint16_t* units, int count);
// The low byte of every unit, unchecked.
void NarrowUTF16ToBytes(char* out, const uint16_t* units, int count);
