// FastPropertyName: the handle of a named shader property, an index into the process-wide shader
// name map (the same text always gives the same index).
#pragma once

#include <cstdint>

struct FastPropertyName
{
    static constexpr int32_t kUninitialized = -1;

    int32_t index = kUninitialized;

    // Enters the name into the map when it is new.
    void InitFromName(const char* name);
    bool IsValid() const { return index != kUninitialized; }
    // The text of an initialised handle; "" otherwise.
    const char* GetName() const;

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
};

// Number of names entered so far.
int32_t GetShaderNameCount();
