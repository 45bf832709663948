// Linux process services: preferences folder, single-instance lock, scripting runtime paths,
// proxy settings from the environment and the clipboard seam.
#include "Runtime/Player/ProcessServices.h"

#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/LocalFileSystemBackend.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/FileNameValidity.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Preferences folder

// A plain buffer rather than a string object: nothing is left to free when the process ends.
static char s_PlayerPrefsFolder[PATH_MAX];
static UserConfigFolderFunction s_UserConfigFolderFunction = nullptr;

static EngineString GetLocalUserConfigFolder()
{
    if (s_UserConfigFolderFunction != nullptr)
        return s_UserConfigFolderFunction();
    LocalFileSystemBackend localDisk;
    return localDisk.LocalFileSystemBackend::GetUserConfigFolder();
}

void SetUserConfigFolderFunctionForTests(UserConfigFolderFunction function)
{
    s_UserConfigFolderFunction = function;
}

void ResetPlayerPrefsFolderForTests()
{
    s_PlayerPrefsFolder[0] = 0;
}

EngineString GetPlayerPrefsFolder()
{
    if (s_PlayerPrefsFolder[0] != 0)
        return EngineString(s_PlayerPrefsFolder);

    EngineString folder = GetLocalUserConfigFolder();
    if (folder.empty())
        return folder;

    PlayerSettings* settings = GetPlayerSettingsIfPresent();
    EngineString names[2] = {EngineString("unknown"), EngineString("unknown")};
    if (settings != nullptr)
    {
        names[0] = settings->companyName;
        names[1] = settings->productName;
    }

    for (const EngineString& name : names)
    {
        folder = JoinPath(folder, MakeValidFileName(name));
        if (!DirectoryExists(folder))
        {
            PrintConsole("PlayerPrefs - Creating folder: %s\n", folder.c_str());
            CreateDirectoryRecursive(folder);
        }
    }

    // A folder too long for the buffer is simply computed again next time.
    if (settings != nullptr && folder.size() < sizeof(s_PlayerPrefsFolder))
        memcpy(s_PlayerPrefsFolder, folder.c_str(), folder.size() + 1);
    return folder;
}

// ---------------------------------------------------------------------------------------------
// Single-instance lock

SingleInstanceLock::SingleInstanceLock(const EngineString& folder)
    : m_Path(JoinPath(folder, EngineString("Lock")), kMemString)
    , m_Fd(-1)
{
    m_Fd = open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (m_Fd == -1)
        PrintConsole("Error opening %s: %s\n", m_Path.c_str(), strerror(errno));
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_Fd != -1)
    {
        flock(m_Fd, LOCK_UN | LOCK_NB);
        close(m_Fd);
    }
}

bool SingleInstanceLock::IsLockedByAnotherInstance()
{
    if (m_Fd == -1)
        return false;
    if (flock(m_Fd, LOCK_EX | LOCK_NB) == 0)
        return false;
    int error = errno;
    if (error != EWOULDBLOCK)
        PrintConsole("Error acquiring lock on %s: %s\n", m_Path.c_str(), strerror(error));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scripting runtime paths

void GetScriptingRuntimePaths(const EngineString& dataFolder, int runtimeVersion, EngineString& libraryPath,
    EngineString& runtimeFolder)
{
    EngineString folderName(runtimeVersion == 1 ? "MonoBleedingEdge" : "Mono");
    EngineString libraryName(runtimeVersion == 1 ? "libmonobdwgc-2.0.so" : "libmono.so");
    runtimeFolder = JoinPath(dataFolder, folderName);
    libraryPath = JoinPath(dataFolder, JoinPath(folderName, JoinPath(EngineString("x86"), libraryName)));
}

// ---------------------------------------------------------------------------------------------
// Proxy

static const char* GetEnvironmentWithFallback(const char* first, const char* second)
{
    const char* value = getenv(first);
    return value != nullptr ? value : getenv(second);
}

bool GetProxyForURL(const EngineString& url, EngineString& proxy, EngineString& credentials)
{
    if (url.size() <= 6)
        return false;
    const char* setting;
    if (BeginsWith(url, "http://"))
        setting = GetEnvironmentWithFallback("HTTP_PROXY", "http_proxy");
    else if (url.size() < 8)
        return false;
    else if (BeginsWith(url, "https://"))
        setting = GetEnvironmentWithFallback("HTTPS_PROXY", "https_proxy");
    else
        return false;
    if (setting == nullptr)
        return false;
    EngineString text(setting);
    if (ParseProxySetting(text, proxy, credentials))
        return true;
    // The setting may carry a password: only its redacted form is ever logged.
    if (!text.empty())
        WarningString(Format("Ignoring malformed proxy setting \"%s\"; no proxy is used", RedactProxySetting(text).c_str()).c_str());
    return false;
}

bool ParseProxySetting(const EngineString& setting, EngineString& proxy, EngineString& credentials)
{
    if (setting.size() <= 2)
        return false;
    size_t separator = setting.find("://");
    if (separator == EngineString::npos)
        return false;
    size_t hostStart = separator + 3;
    proxy = setting;
    size_t at = setting.find('@', hostStart);
    if (at == EngineString::npos)
        return true;
    credentials = setting.substr(hostStart, at - hostStart);
    proxy.Replace(hostStart, at + 1 - hostStart, "", 0);
    return true;
}

EngineString RedactProxySetting(const EngineString& setting)
{
    // Without "://" the user information cannot be told apart, so everything up to the last '@'
    // is hidden.
    size_t separator = setting.find("://");
    size_t hostStart = separator == EngineString::npos ? 0 : separator + 3;
    size_t at = separator == EngineString::npos ? setting.rfind('@') : setting.find('@', hostStart);
    if (at == EngineString::npos)
        return setting;
    EngineString redacted(setting);
    redacted.Replace(hostStart, at - hostStart, "***", 3);
    return redacted;
}

// ---------------------------------------------------------------------------------------------
// Clipboard

static std::atomic<const ClipboardProvider*> s_ClipboardBackend{nullptr};

void SetClipboardProvider(const ClipboardProvider* backend)
{
    s_ClipboardBackend.store(backend, std::memory_order_release);
}

EngineString GetClipboardString()
{
    EngineString result(kMemString);
    const ClipboardProvider* backend = s_ClipboardBackend.load(std::memory_order_acquire);
    if (backend == nullptr || backend->getText == nullptr)
        return result;
    char* text = backend->getText();
    if (text == nullptr)
        return result;
    result.Assign(text);
    if (backend->freeText != nullptr)
        backend->freeText(text);
    return result;
}

void SetClipboardString(const EngineString& text)
{
    const ClipboardProvider* backend = s_ClipboardBackend.load(std::memory_order_acquire);
    if (backend != nullptr && backend->setText != nullptr)
        (void)backend->setText(text.c_str());
}
