// The capture-file output: the profiler stream written to a ".raw" file.
#pragma once

#include "Runtime/Profiler/ProfilerOutputWriter.h"

class FileHandle;
struct FileEntry;

class ProfilerFileWriter : public ProfilerOutputWriter
{
public:
    ProfilerFileWriter(MemLabel label, ProfilerManager* manager, ProfilerMarkerRegistry* markerRegistry, ProfilerDispatcher* dispatcher);
    // Closes the file first, so control data not yet written is lost.
    ~ProfilerFileWriter() override;

    // Creates or truncates the file and writes the 36-byte header at once.
    bool Open(const FileEntry& entry);
    bool WriteData(const void* data, uint32_t count) override;

private:
    FileHandle* m_File;
    MemLabel m_FileLabel;
};
