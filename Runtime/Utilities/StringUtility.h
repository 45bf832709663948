// Everyday text operations over C text and EngineString: comparisons with and without ASCII case,
// prefix and suffix tests, search, trimming, splitting and replacing. Text is treated as bytes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstddef>

// Case folding is ASCII only: bytes of UTF-8 sequences pass unchanged.
inline char ToLowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char ToUpperASCII(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
// White space is tab, line feed, vertical tab, form feed, carriage return and space.
inline bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsNotWhiteSpace(char c) { return !IsWhiteSpace(c); }

// Difference of the first differing bytes as unsigned values (folded for the I forms), 0 when equal.
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNCmp(const char* a, const char* b, size_t n);
int StrNICmp(const char* a, const char* b, size_t n);

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
inline bool BeginsWith(const EngineString& text, const char* prefix) { return BeginsWith(text.c_str(), prefix); }
inline bool BeginsWithCaseInsensitive(const EngineString& text, const char* prefix) { return BeginsWithCaseInsensitive(text.c_str(), prefix); }

bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength);
bool EndsWith(const char* text, const char* suffix);
bool EndsWithCaseInsensitive(const char* text, const char* suffix);
bool EndsWith(const EngineString& text, const char* suffix);
bool EndsWithCaseInsensitive(const EngineString& text, const char* suffix);

// strstr; the case-insensitive form gives text itself for a null or empty pattern.
const char* FindSubstring(const char* text, const char* pattern);
const char* FindSubstringCaseInsensitive(const char* text, const char* pattern);

// Letters (one or more) immediately followed by "://".
bool HasUrlScheme(const EngineString& text);

// A copy with the text's label, 'A'..'Z' lowered; foreign text is copied, never written through.
EngineString ToLower(const EngineString& text);
EngineString ToUpper(const EngineString& text);

// Label String.
EngineString Concat(const char* first, const char* second);
EngineString Concat(const char* first, const EngineString& second);
EngineString Concat(const EngineString& first, const char* second);
// first, then separator when first and last are both non-empty, then last (first's label).
EngineString Concat3(const EngineString& first, const EngineString& separator, const EngineString& last);

// The bytes between the first and last byte not in characters (text's label); empty with label
// String when nothing is left.
EngineString Trim(const EngineString& text, const EngineString& characters);
EngineString RemoveWhitespace(const EngineString& text);

// Non-empty pieces between separators are appended to out (text's label). maxParts above 0 limits
// the pieces: the last one is the whole remainder.
void Split(const EngineString& text, char separator, dynamic_array<EngineString>* out, int maxParts = 0);
void SplitAny(const EngineString& text, const char* separators, dynamic_array<EngineString>* out, int maxParts = 0);
// Arguments on one line: white space separates them except between double quotes, which are removed.
void SplitCommandLine(const EngineString& line, dynamic_array<EngineString>* out);

// Replaces the non-overlapping occurrences of search at or after startPosition; text keeps its label.
// The working copy has label String, or workingLabel in the second form.
void ReplaceAll(EngineString& text, const EngineString& search, const EngineString& replacement, size_t startPosition = 0);
void ReplaceAll(EngineString& text, const EngineString& search, const EngineString& replacement, size_t startPosition, MemLabel workingLabel);
