// The capture-file output of the profiler stream.
#include "Runtime/Profiler/ProfilerFileWriter.h"

#include "Runtime/Files/File.h"
#include "Runtime/Memory/Allocation.h"

ProfilerFileWriter::ProfilerFileWriter(MemLabel label, ProfilerManager* manager, ProfilerMarkerRegistry* markerRegistry, ProfilerDispatcher* dispatcher)
    : ProfilerOutputWriter(label, manager, markerRegistry, dispatcher)
    , m_File(KAVRI_NEW(FileHandle, label)())
    , m_FileLabel(label)
{
}

ProfilerFileWriter::~ProfilerFileWriter()
{
    if (m_File != nullptr)
    {
        m_File->Close();
        KAVRI_DELETE(m_File, m_FileLabel);
        m_File = nullptr;
    }
}

bool ProfilerFileWriter::Open(const FileEntry& entry)
{
    if (m_File == nullptr || !m_File->OpenEntry(entry, kFileOpenWrite, 0))
        return false;
    return WriteHeaderIfNeeded();
}

bool ProfilerFileWriter::WriteData(const void* data, uint32_t count)
{
    if (m_File == nullptr)
        return false;
    uint64_t start = m_File->Tell();
    uint64_t written = 0;
    if (m_File->Write(count, data, &written) && written == count)
        return true;
    // The data is retried whole later: take back what a short or failed write left, so that the
    // file never holds part of a block.
    if (written != 0 && m_File->Seek(int64_t(start), kSeekBegin))
        m_File->SetLength(start);
    return false;
}
