// Small stateless text codecs: bytes as lower-case hex text and back, one-line escaping of line
// breaks and backslashes, and a keyed byte scrambler with hex transport.
#pragma once

#include <cstddef>
#include <cstdint>

class EngineString;

// Two digits per byte, high nibble first; no terminator.
void BytesToHex(const void* data, size_t length, char* out);
EngineString BytesToHexString(const uint8_t* data, size_t length);
EngineString MD5ToString(const uint8_t digest[16]);
EngineString Digest20ToString(const uint8_t digest[20]);
// The value of one hex digit of either case, or -1 for any other character. Constant, so that
// build constants and lookup tables can be computed from it.
constexpr int HexDigitValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }
// For the lenient readers that take any other character as 0.
constexpr int HexDigitValueOrZero(char c) { return IsHexDigit(c) ? HexDigitValue(c) : 0; }

// Reads exactly 2 x byteCount characters of either case, unvalidated; returns byteCount.
int HexStringToBytes(const char* hex, int byteCount, void* out);

// Carriage return -> \r, line feed -> \n, backslash -> \\ (up to the first NUL), in place.
void EscapeString(EngineString& text);
void UnescapeString(EngineString& text);

// Byte i becomes in[i] ^ ((i + key[i % keyLength]) & 0xFF). An empty key acts as one zero byte.
void XorScramble(const char* key, size_t keyLength, const char* in, size_t length, char* out);
void XorScrambleToHex(const EngineString& key, const EngineString& text, EngineString* out);
void XorUnscrambleFromHex(const EngineString& key, const EngineString& hexText, EngineString* out);
