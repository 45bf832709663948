// KavriDataBuilder <game description .json> <data folder>: writes a data folder the player can run.
// KavriDataBuilder --navmesh-summary <scene file>: the structure of the file's baked navigation data.
#include "Runtime/Testing/TestStartUp.h"
#include "Tools/DataBuilder/BuilderScriptRuntime.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--navmesh-summary") == 0)
    {
        char* engineArgs[] = {argv[0], nullptr};
        StartUpAsPlayer(1, engineArgs);
        std::string summary, error;
        const bool ok = SummarizeNavMeshFile(argv[2], summary, error);
        std::fputs(ok ? summary.c_str() : (error + "\n").c_str(), ok ? stdout : stderr);
        CleanUpAsPlayer();
        return ok ? 0 : 1;
    }
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <game description .json> <data folder>\n", argc > 0 ? argv[0] : "KavriDataBuilder");
        return 2;
    }
    // The builder makes engine objects, so the engine's process state comes up first; it must not
    // see the builder's own arguments as player switches.
    char* engineArgs[] = {argv[0], nullptr};
    StartUpAsPlayer(1, engineArgs);
    GameDescription description;
    std::string error;
    int status = 0;
    DataBuildSummary summary;
    if (!LoadGameDescription(argv[1], description, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        status = 1;
    }
    else if (!BuildDataFolder(description, argv[2], error, &summary))
    {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        status = 1;
    }
    else
        std::printf("Wrote %s: %d managers, %d scene objects, %zu files\n", argv[2], summary.managerCount, summary.sceneObjectCount,
            summary.filesWritten.size());
    // The script components are gone with the build; the runtime that wrote them goes now.
    ShutDownBuilderScriptRuntime();
    CleanUpAsPlayer();
    return status;
}
