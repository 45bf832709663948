// Reads and writes "global.prefs" in the per-user configuration folder one key at a time.
#include "Runtime/Settings/GlobalPreferences.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>

namespace
{
    // Reads and writes single entries of one preferences file, with nothing cached between calls
    // except the folder override. A read parses the file afresh; a write loads it, changes one key
    // and writes it back. The yes/no functions are built on the string ones.
    EngineString s_FolderOverride(kMemString);

    EngineString GetGlobalPreferencesPath()
    {
        EngineString folder = s_FolderOverride.empty() ? GetUserConfigFolder() : s_FolderOverride;
        return JoinPath(folder, EngineString("global.prefs", kMemString));
    }
}

void SetGlobalPreferencesFolderOverride(const EngineString& folder)
{
    s_FolderOverride = folder;
}

EngineString GetGlobalPreferenceString(const char* key)
{
    PlayerPrefsStore store;
    store.LoadFromFile(GetGlobalPreferencesPath());
    return store.GetString(EngineString(key != nullptr ? key : "", kMemString), EngineString(kMemString));
}

void SetGlobalPreferenceString(const char* key, const EngineString& value)
{
    EngineString path = GetGlobalPreferencesPath();
    PlayerPrefsStore store;
    // Loaded before the change so that the other keys are in the store when it is written.
    store.LoadFromFile(path);
    store.SetString(EngineString(key != nullptr ? key : "", kMemString), value);
    store.WriteToFile(path);
}

bool GetGlobalPreferenceYesNo(const char* key, bool defaultValue)
{
    EngineString value = GetGlobalPreferenceString(key);
    if (strcmp(value.c_str(), "yes") == 0)
        return true;
    if (strcmp(value.c_str(), "no") == 0)
        return false;
    // Anything else, such as "Yes", "1" or a missing key's empty text, gives the default.
    return defaultValue;
}

void SetGlobalPreferenceYesNo(const char* key, bool value)
{
    SetGlobalPreferenceString(key, EngineString(value ? "yes" : "no", kMemString));
}
