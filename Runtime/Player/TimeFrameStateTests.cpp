// Tests of the time manager's cluster frame-state record: 197 bytes that bring a second manager to
// the first one's clocks, and a short record that changes nothing.
#include "Runtime/Player/TimeManager.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/BoundedByteCursor.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs two time managers on one hand-driven clock and compares them through their records. The
// fixture installs the clock functions around each test, and s_Now moves only when a test or a
// sleep advances it, so results are exact and equality needs no tolerance. The value carries over
// from test to test, which does no harm because each manager measures from its own ResetTime.
double s_Now = 50.0;
double ReadTestClock()
{
    return s_Now;
}
// Sleeping just moves the clock, so a wait takes no real time.
void SleepTestClock(double seconds)
{
    s_Now += seconds;
}
bool NobodyControls()
{
    return false;
}

// Serialises a manager into a plain vector. The inner scope completes and destroys the writer
// before the bytes are copied out.
std::vector<uint8_t> WriteTimeState(TimeManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer transfer;
        transfer.GetCachedWriter().Init(cache);
        manager.WriteTimeFrameState(transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class TimeFrameState : public ::testing::Test
{
protected:
    void SetUp() override { SetTimeManagerClock(TimeManagerClock{ReadTestClock, SleepTestClock, NobodyControls}); }
    // Null entries make the manager fall back to the real clock for later tests.
    void TearDown() override { SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr}); }
};
}

TEST_F(TimeFrameState, ARecordBringsASecondManagerToTheFirstOnesClocks)
{
    TimeManager master(kMemDefault);
    master.ResetTime(true);
    // Set after ResetTime, which clears the capture rate. At 50 frames per second and half speed
    // each Update advances 1 / 50 * 0.5 = 0.01, so five frames reach about 0.05.
    master.SetTimeScale(0.5f);
    master.SetCaptureFrameRate(50);
    for (int frame = 0; frame < 5; ++frame)
    {
        s_Now += 0.02;
        master.Update();
    }
    const std::vector<uint8_t> record = WriteTimeState(master);
    ASSERT_EQ(197u, record.size());

    TimeManager receiver(kMemDefault);
    receiver.ResetTime(true);
    BoundedByteCursor cursor(record.data(), record.size(), false);
    ASSERT_TRUE(receiver.ReadTimeFrameState(cursor));
    // The record must be used up exactly, since other data could follow it in a message.
    EXPECT_TRUE(cursor.AtEnd());
    EXPECT_EQ(master.GetFrameCount(), receiver.GetFrameCount());
    EXPECT_EQ(master.GetCurTime(), receiver.GetCurTime());
    EXPECT_EQ(master.GetDeltaTime(), receiver.GetDeltaTime());
    EXPECT_EQ(master.GetFixedTime(), receiver.GetFixedTime());
    EXPECT_EQ(0.5f, receiver.GetTimeScale());
    EXPECT_EQ(50, receiver.GetCaptureFrameRate());
    EXPECT_EQ(master.GetTimeSinceSceneLoad(), receiver.GetTimeSinceSceneLoad());
    // Comparing the rewritten record also covers fields that have no check above.
    EXPECT_EQ(record, WriteTimeState(receiver));

    // Both advance alike from there.
    s_Now += 0.02;
    master.Update();
    receiver.Update();
    EXPECT_EQ(master.GetCurTime(), receiver.GetCurTime());
    EXPECT_EQ(master.GetFrameCount(), receiver.GetFrameCount());
}

TEST_F(TimeFrameState, AShortRecordIsDroppedWithOneError)
{
    TimeManager master(kMemDefault);
    master.ResetTime(true);
    // A scale unlike the receiver's default of 1 makes a partly applied record visible.
    master.SetTimeScale(3.0f);
    std::vector<uint8_t> record = WriteTimeState(master);
    // One byte short of 197, the closest failing size.
    record.resize(196);

    TimeManager receiver(kMemDefault);
    receiver.ResetTime(true);
    const std::vector<uint8_t> before = WriteTimeState(receiver);
    LogTestCapture log;
    BoundedByteCursor cursor(record.data(), record.size(), false);
    EXPECT_FALSE(receiver.ReadTimeFrameState(cursor));
    // The cursor must not move when the record is refused.
    EXPECT_EQ(0u, cursor.Position());
    EXPECT_EQ(before, WriteTimeState(receiver));
    size_t errors = 0;
    // Adds 1 for each matching text, so a repeated message would fail the check too.
    for (const std::string& text : log.ListenedTexts())
        errors += text.find("time frame state received from the cluster is malformed") != std::string::npos;
    EXPECT_EQ(1u, errors);
}
