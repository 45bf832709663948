// The player preferences: a small persistent key-value store (int, float, string) kept in the
// per-user "prefs" XML file, and the functions on the process-wide store.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct PlayerPrefValue
{
    enum Kind { kInvalid = 0, kInt = 1, kFloat = 2, kString = 3 };

    int32_t kind = kInvalid;
    EngineString stringValue;
    int32_t intValue = 0;
    float floatValue = 0.0f;
};

class PlayerPrefsStore
{
public:
    PlayerPrefsStore();

    void SetInt(const EngineString& name, int value);
    void SetFloat(const EngineString& name, float value);
    void SetString(const EngineString& name, const EngineString& value);
    int GetInt(const EngineString& name, int defaultValue) const;
    float GetFloat(const EngineString& name, float defaultValue) const;
    EngineString GetString(const EngineString& name, const EngineString& defaultValue) const;
    bool HasKey(const EngineString& name) const;
    void DeleteKey(const EngineString& name);
    void DeleteAll();
    bool IsDirty() const { return m_Dirty; }

    // A file that exists but does not parse is first copied to the path with ".corrupt" appended,
    // so that a later write cannot lose what it held.
    bool LoadFromFile(const EngineString& path);
    bool LoadFromText(const EngineString& text);
    // Replaces the file atomically (temporary file in the same folder, then rename). Returns whether
    // the file now holds the text.
    bool WriteToFile(const EngineString& path) const;
    EngineString ToXmlText() const;

    // Adds the entries of other whose names this store lacks; the dirty flag is unchanged.
    void AddMissingEntriesFrom(const PlayerPrefsStore& other);

    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        EngineString name;
        PlayerPrefValue value;
    };

    size_t LowerBound(const EngineString& name) const;
    const PlayerPrefValue* Find(const EngineString& name) const;
    void Put(const EngineString& name, const PlayerPrefValue& value);

    dynamic_array<Entry> m_Entries;
    bool m_Dirty;
};

namespace PlayerPrefs
{
bool SetInt(const EngineString& key, int value);
bool SetFloat(const EngineString& key, float value);
bool SetString(const EngineString& key, const EngineString& value);
int GetInt(const EngineString& key, int defaultValue);
float GetFloat(const EngineString& key, float defaultValue);
EngineString GetString(const EngineString& key, const EngineString& defaultValue);
bool HasKey(const EngineString& key);
void DeleteKey(const EngineString& key);
void DeleteAll();
void Sync();

// The process-wide store (created by the runtime initialisation entry; null before and after).
PlayerPrefsStore* GetStore();
// Whether Sync has run once on the process-wide store.
bool HasSynchronized();

// The folder that holds "prefs". By default the user configuration folder joined with the company
// and product names; the player shell or a test may install its own provider.
typedef EngineString (*PreferencesFolderProvider)();
void SetPreferencesFolderProvider(PreferencesFolderProvider function);
void SetCompanyAndProductName(const EngineString& company, const EngineString& product);
EngineString GetPreferencesFolder();

// Replaces the process-wide store with a fresh, never-synchronised one (tests and shutdown).
void ResetStoreForTests();
}
