// Linux process services of the player: the per-user preferences folder, the single-instance
// lock, the scripting runtime's paths, the HTTP proxy from the environment and the clipboard.
#pragma once

#include "Runtime/Containers/EngineString.h"

// $HOME/.config/kavri3d/<company>/<product>, each missing level created; "unknown" for both
// names while there are no player settings (then nothing is kept for later calls).
EngineString GetPlayerPrefsFolder();
// Test seams: the per-user configuration folder below which the preferences folder lies (null
// restores the local disk's), and forgetting the kept folder.
typedef EngineString (*UserConfigFolderFunction)();
void SetUserConfigFolderFunctionForTests(UserConfigFolderFunction function);
void ResetPlayerPrefsFolderForTests();

// The file "Lock" in the folder, held with an advisory lock for the life of the process.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const EngineString& folder);
    virtual ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when this process now holds the lock, or when the lock file could not be opened.
    bool IsLockedByAnotherInstance();

    const EngineString& GetPath() const { return m_Path; }

private:
    EngineString m_Path;
    int m_Fd;
};

// Runtime version 1 selects "MonoBleedingEdge"/"libmonobdwgc-2.0.so", any other "Mono"/"libmono.so".
void GetScriptingRuntimePaths(const EngineString& dataFolder, int runtimeVersion, EngineString& libraryPath,
    EngineString& runtimeFolder);

// The proxy for an "http://" or "https://" URL from HTTP_PROXY/http_proxy or
// HTTPS_PROXY/https_proxy; credentials receive the user information when the setting has any.
bool GetProxyForURL(const EngineString& url, EngineString& proxy, EngineString& credentials);
bool ParseProxySetting(const EngineString& setting, EngineString& proxy, EngineString& credentials);
// The setting with any user information replaced by "***", for log lines.
EngineString RedactProxySetting(const EngineString& setting);

// The clipboard lives in the windowing layer; until one is installed the clipboard is empty and
// writes are dropped.
struct ClipboardProvider
{
    // Returns a text owned by the backend, released with freeText; null means no text.
    char* (*getText)();
    void (*freeText)(char* text);
    int (*setText)(const char* text);
};
void SetClipboardProvider(const ClipboardProvider* backend);
EngineString GetClipboardString();
void SetClipboardString(const EngineString& text);
