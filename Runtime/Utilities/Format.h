// Printf-style formatting into EngineString, conversions between numbers and text, positional
// templates ("{0}".."{9}") and the text of byte counts.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdarg>
#include <cstdint>

#define KAVRI_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))

// Formatting goes through a stack buffer of this size: longer output is cut at kFormatBufferSize - 1.
inline constexpr int kFormatBufferSize = 10240;

// Label String; output longer than 10,239 characters is cut; a NUL in the output ends the text.
EngineString Format(const char* format, ...) KAVRI_PRINTF_FORMAT(1, 2);
EngineString FormatV(const char* format, va_list arguments) KAVRI_PRINTF_FORMAT(1, 0);
// As Format, but the result carries label TempAlloc.
EngineString FormatToTempString(const char* format, ...) KAVRI_PRINTF_FORMAT(1, 2);

// The length the output would have, -1 on an encoding error.
int FormattedLength(const char* format, va_list arguments) KAVRI_PRINTF_FORMAT(1, 0);
int VsnPrintf(char* buffer, int size, const char* format, va_list arguments) KAVRI_PRINTF_FORMAT(3, 0);
int SnPrintf(char* buffer, int size, const char* format, ...) KAVRI_PRINTF_FORMAT(3, 4);

// Replaces "{0}".."{9}" with the arguments (const char*, ending with a null pointer).
EngineString FormatPositional(const char* templateText, ...);

EngineString IntToString(int value);
EngineString UnsignedIntToString(unsigned int value);
EngineString Int64ToString(int64_t value);
EngineString UInt64ToString(uint64_t value);
EngineString DoubleToString(double value);
// "NaN", "-Infinity", "Infinity", else the value formatted with format.
EngineString FloatToString(float value, const char* format);

int StringToInt(const char* text);
unsigned int StringToUInt32(const char* text);
int64_t StringToInt64(const char* text);
uint64_t StringToUInt64(const char* text);
// Sign, digits, '.', digits: no locale, exponent or white space. consumed may be null.
float SimpleStringToFloat(const char* text, int* consumed = nullptr);

bool IsNumeric(const EngineString& text);
bool IsNumeric(const char* text);

// "Unknown", "511 B", "1.5 KB", "0.5 MB", "1.50 GB" (1024-based, units switch at 512).
EngineString FormatBytes(int64_t bytes);
