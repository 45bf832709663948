// A window of bytes read through the caller's file calls, the C library or memory.
#include "KitInternal.h"

#include <cstdio>

namespace AudioKit
{
// Presents a byte range of a file, or a block of memory, as one readable source whose positions
// start at 0. Opening picks one of three back ends, and reading, seeking and closing then branch
// on the flags set there. Two positions are kept: the one the caller asked for and the one the
// underlying handle is known to be at, so a read seeks only when they differ. Opening again closes
// the previous source first.
FMOD_RESULT KitFile::OpenFile(const FileCalls& calls, const char* name, uint32_t windowOffset, uint32_t windowLength)
{
    Close();
    if (name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    uint32_t fileSize = 0;
    if (calls.open != nullptr)
    {
        // Read and Seek call these two without testing them, so they must exist before anything is
        // opened. A missing close is accepted, because Close tests for it.
        if (calls.read == nullptr || calls.seek == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        m_Handle = nullptr;
        m_UserData = nullptr;
        const FMOD_RESULT opened = calls.open(name, 0, &fileSize, &m_Handle, &m_UserData);
        if (opened != FMOD_OK)
            return opened;
        m_Calls = calls;
        m_Stdio = false;
    }
    else
    {
        FILE* file = std::fopen(name, "rb");
        if (file == nullptr)
            return FMOD_ERR_FILE_NOTFOUND;
        if (std::fseek(file, 0, SEEK_END) != 0)
        {
            std::fclose(file);
            return FMOD_ERR_FILE_BAD;
        }
        const long size = std::ftell(file);
        // The kit's sizes are 32-bit: larger files are refused rather than cut.
        if (size < 0 || static_cast<unsigned long long>(size) > 0xFFFFFFFFull)
        {
            std::fclose(file);
            return FMOD_ERR_FILE_BAD;
        }
        fileSize = static_cast<uint32_t>(size);
        m_Handle = file;
        m_Stdio = true;
    }
    // Set before the window check so that Close there really releases the new handle.
    m_Open = true;
    m_Memory = false;
    if (windowOffset > fileSize)
    {
        Close();
        return FMOD_ERR_FILE_BAD;
    }
    m_Base = windowOffset;
    const uint32_t available = fileSize - windowOffset;
    // A length of 0 means up to the end. With a file of 1000 bytes and an offset of 200, lengths 0
    // and 900 both give 800, while 300 stays 300.
    m_Length = windowLength == 0 || windowLength > available ? available : windowLength;
    m_Position = 0;
    // Marks the handle's position as unknown, which forces a seek before the first read. The C
    // library handle, for one, still stands at the end after the size was measured.
    m_FilePosition = UINT32_MAX;
    return FMOD_OK;
}

FMOD_RESULT KitFile::OpenMemory(const void* data, uint32_t length)
{
    Close();
    if (data == nullptr && length != 0)
        return FMOD_ERR_INVALID_PARAM;
    m_Open = true;
    m_Memory = true;
    // Only the pointer is kept, so the caller's block must outlive its use here.
    m_Data = static_cast<const uint8_t*>(data);
    m_Base = 0;
    m_Length = length;
    m_Position = 0;
    return FMOD_OK;
}

void KitFile::Close()
{
    if (!m_Open)
        return;
    if (!m_Memory)
    {
        if (m_Stdio)
            std::fclose(static_cast<FILE*>(m_Handle));
        else if (m_Calls.close != nullptr)
            m_Calls.close(m_Handle, m_UserData);
    }
    m_Open = false;
    m_Handle = nullptr;
    m_UserData = nullptr;
    m_Data = nullptr;
}

FMOD_RESULT KitFile::Read(void* buffer, uint32_t bytes, uint32_t* bytesRead)
{
    *bytesRead = 0;
    if (!m_Open)
        return FMOD_ERR_INVALID_HANDLE;
    // Cannot wrap below zero, because Seek refuses positions beyond m_Length and reads are cut to
    // what is left.
    const uint32_t left = m_Length - m_Position;
    if (bytes > left)
        bytes = left;
    if (bytes == 0)
        return FMOD_OK;
    if (m_Memory)
    {
        std::memcpy(buffer, m_Data + m_Position, bytes);
        m_Position += bytes;
        *bytesRead = bytes;
        return FMOD_OK;
    }
    if (m_FilePosition != m_Position)
    {
        const uint64_t absolute = uint64_t(m_Base) + m_Position;
        if (m_Stdio)
        {
            if (std::fseek(static_cast<FILE*>(m_Handle), long(absolute), SEEK_SET) != 0)
                return FMOD_ERR_FILE_COULDNOTSEEK;
        }
        else
        {
            const FMOD_RESULT sought = m_Calls.seek(m_Handle, static_cast<unsigned int>(absolute), m_UserData);
            if (sought != FMOD_OK)
                return sought;
        }
        m_FilePosition = m_Position;
    }
    uint32_t got = 0;
    if (m_Stdio)
    {
        got = static_cast<uint32_t>(std::fread(buffer, 1, bytes, static_cast<FILE*>(m_Handle)));
        if (got < bytes && std::ferror(static_cast<FILE*>(m_Handle)))
            return FMOD_ERR_FILE_BAD;
    }
    else
    {
        const FMOD_RESULT read = m_Calls.read(m_Handle, buffer, bytes, &got, m_UserData);
        // A count above the request would carry m_Position past the window.
        if (got > bytes)
            return FMOD_ERR_FILE_BAD;
        // A short read at the end is not an error: the caller sees fewer bytes.
        if (read != FMOD_OK && read != FMOD_ERR_FILE_EOF)
        {
            // After a failed read the handle may stand anywhere, so the next read has to seek
            // again.
            m_FilePosition = UINT32_MAX;
            return read;
        }
    }
    m_Position += got;
    m_FilePosition = m_Position;
    *bytesRead = got;
    return FMOD_OK;
}

FMOD_RESULT KitFile::Seek(uint32_t position)
{
    if (!m_Open)
        return FMOD_ERR_INVALID_HANDLE;
    // The end itself is a valid position; a read from there succeeds with 0 bytes.
    if (position > m_Length)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    // The file calls answer at once: a growing file may not have the bytes yet (FMOD_ERR_NOTREADY).
    if (!m_Memory && !m_Stdio && position != m_FilePosition)
    {
        const FMOD_RESULT sought = m_Calls.seek(m_Handle, static_cast<unsigned int>(uint64_t(m_Base) + position), m_UserData);
        if (sought != FMOD_OK)
            return sought;
        m_FilePosition = position;
    }
    // Reached only when the seek worked, so a refused one leaves the old position in force. For
    // the C library the real seek waits until the next read.
    m_Position = position;
    return FMOD_OK;
}
}
