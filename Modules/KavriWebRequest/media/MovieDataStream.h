// The stream a movie download fills while its data arrives: reference counted, read between Lock
// and Unlock, with the download's progress and an estimate of the seconds still to wait. Movie
// textures play downloads through it; the web request module derives its movie downloads from it.
#pragma once

#include <cstdint>

class MovieDataStream
{
public:
    virtual ~MovieDataStream() {}

    virtual void Retain() = 0;
    // The reference that brings the count to 0 destroys the stream.
    virtual void Release() = 0;
    // All of the data has arrived.
    virtual bool IsComplete() const = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The bytes so far and how many arrived; read under the lock.
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetReceivedSize() const = 0;
    // The fraction of the download that arrived (0 while unknown).
    virtual float GetProgress() const = 0;
    // Seconds until the download completes, at the rate seen so far.
    virtual float GetEstimatedSecondsLeft() const = 0;
};

// Points the holder's slot at the stream: a reference on the new one (null is fine), then the old
// one's dropped.
inline void ReplaceMovieDataStream(MovieDataStream*& slot, MovieDataStream* stream)
{
    if (stream != nullptr)
        stream->Retain();
    if (slot != nullptr)
        slot->Release();
    slot = stream;
}

// The estimate every stream gives: the bytes still expected over the rate seen so far, the rate
// taken over at least a tenth of a second. Nothing received yet gives no estimate (infinity).
float EstimateDownloadSecondsLeft(uint64_t expected, uint64_t received, double secondsSinceStart);
