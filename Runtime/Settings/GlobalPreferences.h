// Single yes/no entries of the per-user file "global.prefs", kept in the player preferences format.
#pragma once

class EngineString;

// The string stored under key, or the empty text when the file or the key is missing.
EngineString GetGlobalPreferenceString(const char* key);
void SetGlobalPreferenceString(const char* key, const EngineString& value);
// True for exactly "yes", false for exactly "no", else the default.
bool GetGlobalPreferenceYesNo(const char* key, bool defaultValue);
void SetGlobalPreferenceYesNo(const char* key, bool value);

// Tests point the file at another folder; an empty text goes back to the user configuration folder.
void SetGlobalPreferencesFolderOverride(const EngineString& folder);
