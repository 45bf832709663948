// FastPropertyName: the one-integer handle of a named shader property. Ordinary names get dense
// ids in registration order (0 is ""); built-in per-draw parameters carry a tag in the top two
// bits and their index below it. Handles made before the registry exists (static initialisers)
// keep -1 until it starts and replays them.
#pragma once

#include <cstdint>

inline constexpr uint32_t kBuiltinVectorTag = 0x40000000u;
inline constexpr uint32_t kBuiltinMatrixTag = 0x80000000u;
inline constexpr uint32_t kBuiltinTextureTag = 0xC0000000u;
inline constexpr uint32_t kBuiltinTagMask = 0xC0000000u;
inline constexpr uint32_t kBuiltinIndexMask = 0x3FFFFFFFu;

struct FastPropertyName
{
    static constexpr int32_t kUninitialized = -1;

    int32_t index = kUninitialized;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { InitFromName(name); }

    // Sets the id from the name, registering it when new. Before the registry exists the handle's
    // address and a copy of the name are queued (the handle must stay where it is until then).
    void InitFromName(const char* name);
    bool IsValid() const { return index != kUninitialized; }
    bool IsBuiltin() const { return index != kUninitialized && uint32_t(index) >= kBuiltinVectorTag; }
    bool IsBuiltinVector() const { return (uint32_t(index) & kBuiltinTagMask) == kBuiltinVectorTag; }
    bool IsBuiltinMatrix() const { return (uint32_t(index) & kBuiltinTagMask) == kBuiltinMatrixTag; }
    bool IsBuiltinTexture() const { return index != kUninitialized && (uint32_t(index) & kBuiltinTagMask) == kBuiltinTextureTag; }
    int32_t BuiltinIndex() const { return int32_t(uint32_t(index) & kBuiltinIndexMask); }
    // The name of the id ("<noninit>" for -1 and unknown ids); valid until the registry is cleaned up.
    const char* GetName() const;

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }
};

// A fresh handle set from the name: its id.
int32_t PropertyNameToID(const char* name);
// CRC-32 of the name's bytes masked to 28 bits (property bindings of animation store it).
uint32_t ComputePropertyNameHash(const char* name);
// -1, or the id of the registered name with that hash (the last in name order wins).
void FindPropertyNameByHash(int32_t* outId, uint32_t hash);
// The id the next new ordinary name receives (the number of ordinary names).
int32_t GetShaderNameCount();

// Order 0 of the runtime initialisers: builds the built-in tables and the registry, registers ""
// as id 0 and replays the queued early registrations.
void InitializeShaderPropertyNames();
void CleanupShaderPropertyNames();
// Order -1: the keyword registry, then the tag registry (cleanup in the same order).
void InitializeShaderRegistries();
void CleanupShaderRegistries();
