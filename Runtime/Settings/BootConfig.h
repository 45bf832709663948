// The boot configuration store: keys (ASCII case ignored) with ordered text values, filled from
// "boot.config" and then from the command line, and typed reads of single keys.
#pragma once

#include "Runtime/Threads/Mutex.h"

#include <cstddef>
#include <cstdint>

class EngineString;

class BootConfigData
{
public:
    BootConfigData();
    ~BootConfigData();
    BootConfigData(const BootConfigData&) = delete;
    BootConfigData& operator=(const BootConfigData&) = delete;

    // Finds or appends the key and, when value is not null, appends a copy of it; returns that copy.
    const char* Append(const char* key, size_t keyLength, const char* value, size_t valueLength);
    const char* Append(const char* key, const char* value);
    // Finds or appends the key, drops its values, then appends value when it is not null.
    void Set(const char* key, size_t keyLength, const char* value, size_t valueLength);
    void Set(const char* key, const char* value);

    bool HasKey(const char* key) const;
    // The returned text lives until the key's values change; readers on other threads use CopyValue.
    const char* GetValue(const char* key, int index) const;
    // Copies the index-th value into out; false (out untouched) when there is none.
    bool CopyValue(const char* key, int index, EngineString& out) const;
    int GetValues(const char* key, const char** outValues, int capacity) const;
    int GetValueCount(const char* key) const;
    int GetKeyCount() const;
    const char* GetKeyName(int index) const;

    void ParseText(const char* const* argv, int argc, const char* text);
    void AddArguments(const char* const* argv, int argc);
    bool ReadFile(const char* const* argv, int argc, const char* path);
    bool WriteFile(const char* path) const;
    void Clear();

    // Held across several calls that must see one state (the mutex is recursive).
    Mutex& GetMutex() const { return m_Mutex; }

private:
    struct ValueNode;
    struct KeyNode;

    KeyNode* FindKey(const char* key, size_t keyLength) const;
    KeyNode* FindOrAddKey(const char* key, size_t keyLength);
    const char* AppendValue(KeyNode* node, const char* value, size_t valueLength);
    static void FreeValues(KeyNode* node);

    KeyNode* m_FirstKey;
    // Scripts may change the store while other threads read it.
    mutable Mutex m_Mutex;
};

BootConfigData& GetBootConfig();

void BootConfigAddArguments(const char* const* argv, int argc);
void BootConfigParseText(const char* const* argv, int argc, const char* text);
bool BootConfigReadFile(const char* const* argv, int argc, const char* path);
bool BootConfigReadFileFormatted(const char* const* argv, int argc, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool BootConfigHasKey(const char* key);
const char* BootConfigGetValue(const char* key, int index = 0);
// True when the key's first value exists and equals text, ASCII case ignored.
bool BootConfigValueEquals(const char* key, const char* text);

// Reads "boot.config" of the data folder into the global store; without the file the arguments
// are merged alone after the warning "no boot config - using default values".
void ReadBootConfigOfDataFolder(const char* const* argv, int argc, const char* dataFolder);

// Typed value parsers: value is null when the key has no values.
bool ParseBootConfigBool(const char* value, bool defaultValue);
uint32_t ParseBootConfigUInt32(const char* value, uint32_t defaultValue);
int32_t ParseBootConfigInt32(const char* value, int32_t defaultValue);
uint64_t ParseBootConfigUInt64(const char* value, uint64_t defaultValue);
int64_t ParseBootConfigInt64(const char* value, int64_t defaultValue);

inline bool ParseBootConfigValue(const char* value, bool defaultValue) { return ParseBootConfigBool(value, defaultValue); }
inline uint32_t ParseBootConfigValue(const char* value, uint32_t defaultValue) { return ParseBootConfigUInt32(value, defaultValue); }
inline int32_t ParseBootConfigValue(const char* value, int32_t defaultValue) { return ParseBootConfigInt32(value, defaultValue); }
inline uint64_t ParseBootConfigValue(const char* value, uint64_t defaultValue) { return ParseBootConfigUInt64(value, defaultValue); }
inline int64_t ParseBootConfigValue(const char* value, int64_t defaultValue) { return ParseBootConfigInt64(value, defaultValue); }

// One boot key read by type, with its default when the store lacks the key.
template<typename T>
class BootConfigParameter
{
public:
    BootConfigParameter(const char* key, T defaultValue) : m_Store(&GetBootConfig()), m_Key(key), m_Default(defaultValue) {}
    BootConfigParameter(BootConfigData& store, const char* key, T defaultValue) : m_Store(&store), m_Key(key), m_Default(defaultValue) {}

    T Get() const
    {
        Mutex::AutoLock lock(m_Store->GetMutex());
        if (!m_Store->HasKey(m_Key))
            return m_Default;
        return ParseBootConfigValue(m_Store->GetValue(m_Key, 0), m_Default);
    }

private:
    BootConfigData* m_Store;
    const char* m_Key;
    T m_Default;
};

// Read by the player shell's wait for a debugger to attach.
extern const BootConfigParameter<bool> kBootWaitForNativeDebugger;
extern const BootConfigParameter<bool> kBootWaitForManagedDebugger;
