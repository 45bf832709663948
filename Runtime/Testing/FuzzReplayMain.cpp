// Runs a fuzz target over every file of its committed corpus folder, as an ordinary test: the
// inputs that once mattered keep being checked by every build, with the sanitizers where enabled.
#include "Runtime/Testing/TestStartUp.h"

#include <dirent.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    uint8_t buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    std::fclose(file);
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    char* startArgs[] = {argv[0], nullptr};
    StartUpAsPlayer(1, startArgs);

    std::vector<std::string> files;
    if (DIR* folder = opendir(argv[1]))
    {
        while (dirent* entry = readdir(folder))
        {
            if (entry->d_name[0] != '.')
                files.push_back(std::string(argv[1]) + "/" + entry->d_name);
        }
        closedir(folder);
    }
    std::sort(files.begin(), files.end());
    // The empty input is always worth one run.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::vector<uint8_t> bytes;
    for (const std::string& path : files)
    {
        if (!ReadFileBytes(path, bytes))
        {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%u corpus inputs replayed\n", static_cast<unsigned>(files.size()));
    CleanUpAsPlayer();
    return 0;
}
