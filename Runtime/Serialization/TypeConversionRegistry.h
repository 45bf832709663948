// The registry of allowed type conversions of the type-tree reader: for a (stored type name,
// expected type name) pair, the function that reads the stored value and stores it converted.
#pragma once

#include <cstddef>

class TypeTreeReadTransfer;

// Reads the stored value at the transfer's current field and stores it converted into the
// destination; true once stored.
typedef bool (*ConversionFunction)(void* destination, TypeTreeReadTransfer& transfer);

// Enters or replaces the conversion of a pair. The texts are kept, not copied: constant texts.
void RegisterAllowTypeConversion(const char* storedTypeName, const char* expectedTypeName, ConversionFunction function);
// The name the asset loader's conversion table uses for the same registration.
inline void RegisterSafeReadConversion(const char* storedTypeName, const char* expectedTypeName, ConversionFunction function)
{
    RegisterAllowTypeConversion(storedTypeName, expectedTypeName, function);
}
// Null when the pair has no conversion.
ConversionFunction FindTypeConversion(const char* storedTypeName, const char* expectedTypeName);
void ClearAllowedTypeConversions();
size_t GetAllowedTypeConversionCount();
