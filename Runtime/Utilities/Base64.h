// Base64 (RFC 4648 alphabet) encoding with optional line wrapping, and lenient decoding.
#pragma once

#include <cstddef>
#include <cstdint>

class EngineString;

// out is replaced. lineLength 0 writes one line; otherwise full lines hold 4 * (lineLength / 4)
// characters (at least one group) and are joined with lineBreak.
void Base64EncodeWrapped(const uint8_t* data, size_t size, EngineString* out, int lineLength, const EngineString& lineBreak);
// Characters outside the alphabet are skipped; '=' ends a partial group. Returns bytes written
// (never more than capacity).
int Base64Decode(const char* text, int length, uint8_t* out, size_t capacity);
int Base64Decode(const EngineString& text, uint8_t* out, size_t capacity);
