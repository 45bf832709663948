// The time manager's record in a cluster master's frame-state message.
#include "Runtime/Player/TimeManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/BoundedByteCursor.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <cstring>

namespace
{
// Packs the time manager's clocks, flags and limits into a fixed-size byte record and restores
// them from one. WriteTimeFrameState and ReadTimeFrameState walk the same fields in the same order
// with no tags between them, so a change to one side needs the same change to the other and to
// these sizes. Reading checks the whole size once and then runs unchecked through
// TimeRecordReader.
constexpr size_t kTimeHolderRecordSize = 3 * 8 + 5 * 4;
// Adds up as 3 flags, 4 words, 3 doubles, 2 flags, 3 floats, a double and 3 holders of 44 bytes: 3
// + 16 + 24 + 2 + 12 + 8 + 132 = 197. The assertion checks only this sum, not what the writer
// emits.
constexpr size_t kTimeRecordSize = 3 + 4 * 4 + 3 * 8 + 2 + 3 * 4 + 8 + 3 * kTimeHolderRecordSize;
static_assert(kTimeRecordSize == 197, "the time record is 197 bytes");

// Writes the raw bytes of T, so the type decides the width in the record. Flags name uint8_t
// explicitly to take exactly one byte.
template<class T>
void Put(StreamWriteTransfer& transfer, T value)
{
    transfer.GetCachedWriter().Write(&value, sizeof(value));
}

// Goes field by field instead of copying the struct, so no padding can enter the record.
void PutHolder(StreamWriteTransfer& transfer, const TimeHolder& holder)
{
    Put(transfer, holder.curTime);
    Put(transfer, holder.lastTime);
    Put(transfer, holder.unscaledTime);
    Put(transfer, holder.deltaTime);
    Put(transfer, holder.unscaledDeltaTime);
    Put(transfer, holder.smoothDeltaTime);
    Put(transfer, holder.smoothingWeight);
    Put(transfer, holder.invDeltaTime);
}

// Little-endian fields from a record whose size was checked first.
class TimeRecordReader
{
public:
    explicit TimeRecordReader(const uint8_t* bytes) : m_Bytes(bytes) {}
    template<class T>
    T Get()
    {
        T value;
        // memcpy because fields are not aligned: the frame count starts at offset 3, right after
        // three flags.
        std::memcpy(&value, m_Bytes, sizeof(value));
        m_Bytes += sizeof(value);
        return value;
    }
    bool GetFlag() { return Get<uint8_t>() != 0; }
    // Must mirror PutHolder field for field.
    void GetHolder(TimeHolder& holder)
    {
        holder.curTime = Get<double>();
        holder.lastTime = Get<double>();
        holder.unscaledTime = Get<double>();
        holder.deltaTime = Get<float>();
        holder.unscaledDeltaTime = Get<float>();
        holder.smoothDeltaTime = Get<float>();
        holder.smoothingWeight = Get<float>();
        holder.invDeltaTime = Get<float>();
    }

private:
    const uint8_t* m_Bytes;
};
}

void TimeManager::WriteTimeFrameState(StreamWriteTransfer& transfer)
{
    Put<uint8_t>(transfer, m_FirstFrameAfterReset);
    Put<uint8_t>(transfer, m_FirstFrameAfterPause);
    Put<uint8_t>(transfer, m_FirstFixedFrameAfterReset);
    Put(transfer, m_FrameCount);
    Put(transfer, m_RenderedFrameCount);
    // This player keeps no counter between the rendered frame count and the capture frame rate;
    // the word stays in the record for the other players.
    Put<int32_t>(transfer, 0);
    Put(transfer, m_CaptureFrameRate);
    Put(transfer, m_ZeroTime);
    Put(transfer, m_StartupTime);
    Put(transfer, m_LevelLoadOffset);
    Put<uint8_t>(transfer, m_Frozen);
    Put<uint8_t>(transfer, m_InFixedTimeStep);
    Put(transfer, m_TimeScale);
    Put(transfer, m_MaximumTimestep);
    Put(transfer, m_MaximumParticleTimestep);
    Put(transfer, m_LastFrameStart);
    PutHolder(transfer, m_DynamicTime);
    PutHolder(transfer, m_FixedTime);
    PutHolder(transfer, m_ActiveTime);
}

bool TimeManager::ReadTimeFrameState(BoundedByteCursor& cursor)
{
    // Checked before anything is touched, so a short record leaves both the manager and the cursor
    // as they were.
    if (cursor.Left() < kTimeRecordSize)
    {
        ErrorString("The time frame state received from the cluster is malformed and was dropped.");
        return false;
    }
    // The pointer is taken before the cursor skips past the record; the other way round, the
    // reader would start behind it.
    TimeRecordReader reader(cursor.Current());
    cursor.Skip(kTimeRecordSize);
    m_FirstFrameAfterReset = reader.GetFlag();
    m_FirstFrameAfterPause = reader.GetFlag();
    m_FirstFixedFrameAfterReset = reader.GetFlag();
    m_FrameCount = reader.Get<int32_t>();
    m_RenderedFrameCount = reader.Get<int32_t>();
    // Reads the unused word only to step over it. Without this, the capture frame rate would
    // receive its 0 and each later field would shift by four bytes.
    reader.Get<int32_t>();
    m_CaptureFrameRate = reader.Get<int32_t>();
    m_ZeroTime = reader.Get<double>();
    m_StartupTime = reader.Get<double>();
    m_LevelLoadOffset = reader.Get<double>();
    m_Frozen = reader.GetFlag();
    m_InFixedTimeStep = reader.GetFlag();
    m_TimeScale = reader.Get<float>();
    m_MaximumTimestep = reader.Get<float>();
    m_MaximumParticleTimestep = reader.Get<float>();
    m_LastFrameStart = reader.Get<double>();
    reader.GetHolder(m_DynamicTime);
    // Brings the fixed timestep along, as that setting lives in this holder's deltaTime.
    reader.GetHolder(m_FixedTime);
    reader.GetHolder(m_ActiveTime);
    return true;
}
