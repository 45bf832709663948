// The data folder: the candidates beside the executable tried in order, the cached answer and its
// release at shutdown, and the managed runtime folder.
#include "Runtime/Player/DataFolder.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/LocalFileSystemBackend.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

namespace
{
EngineString* s_DataFolder = nullptr;

void ReleaseDataFolder(void*)
{
    if (s_DataFolder != nullptr)
    {
        KAVRI_DELETE(s_DataFolder, kMemString);
        s_DataFolder = nullptr;
    }
}

RegisterRuntimeInitializeAndCleanup s_DataFolderCleanup(nullptr, ReleaseDataFolder);

EngineString FindDataFolder()
{
    const EngineString applicationFolder = GetApplicationFolder();
    EngineString candidates[3] = {
        // No separator: "game.x86" looks for "game_Data" beside it.
        RemovePathExtension(GetApplicationPath()) + "_Data",
        JoinPath(applicationFolder, EngineString("DataSource")),
        JoinPath(applicationFolder, EngineString("Data")),
    };
    for (const EngineString& candidate : candidates)
    {
        if (IsPlayerDataFolder(candidate))
            return candidate;
    }
    return EngineString();
}
}

bool IsPlayerDataFolder(const EngineString& folder)
{
    return FileExists(JoinPath(folder, EngineString("globalgamemanagers"))) || FileExists(JoinPath(folder, EngineString("data.kavri3d")));
}

EngineString GetPlayerDataFolder()
{
    if (s_DataFolder == nullptr)
    {
        s_DataFolder = KAVRI_NEW(EngineString, kMemString)(FindDataFolder());
        if (s_DataFolder == nullptr)
            return EngineString();
        SetPlayerDataFolder(*s_DataFolder);
    }
    return *s_DataFolder;
}

EngineString GetManagedRuntimeFolder()
{
    const EngineString folder = JoinPath(GetPlayerDataFolder(), EngineString("Mono"));
    const EngineString architectureFolder = JoinPath(folder, EngineString("x86"));
    return DirectoryExists(architectureFolder) ? architectureFolder : folder;
}

void ResetPlayerDataFolderForTests()
{
    ReleaseDataFolder(nullptr);
    SetPlayerDataFolder(EngineString());
}
