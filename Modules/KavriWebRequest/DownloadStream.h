// The download stream a web request fills while data arrives: reference counted, lockable, and
// readable up to the bytes that arrived so far. Audio clips stream downloads through it; the web
// request module derives its downloads from it.
#pragma once

#include <cstdint>

class DownloadStream
{
public:
    virtual ~DownloadStream() {}

    virtual void Retain() = 0;
    // The reference that brings the count to 0 destroys the stream.
    virtual void Release() = 0;
    // All of the data has arrived.
    virtual bool IsComplete() const = 0;

    // The lock that guards the data while readers copy from it (any thread).
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The size the whole download will have, its data so far and how many bytes arrived; read
    // under the lock.
    virtual uint32_t GetTotalSize() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetAvailableSize() const = 0;
};
