// Tests of the input manager's cluster frame-state record: a round trip between two managers, the
// receiver's axes following the master's, and records of the wrong shape dropped whole.
#include "Runtime/Input/InputManager.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/BoundedByteCursor.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Holding this key drives the default table's "Horizontal" axis above 0, which the round trip
// relies on.
constexpr int32_t kKeyRight = 275;
constexpr float kFrame = 0.1f;

// Gives the manager's record as plain bytes, which the tests compare, damage and splice. The
// writer must be completed before the bytes are used, and the inner block ends the writer and its
// cache before the array is copied out.
std::vector<uint8_t> WriteState(InputManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer transfer;
        transfer.GetCachedWriter().Init(cache);
        manager.WriteFrameState(transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Stricter than ReadFrameState alone: a record with bytes left over also counts as a failure, so a
// writer that wrote more than the reader takes would be noticed.
bool ReadState(InputManager& manager, const std::vector<uint8_t>& bytes)
{
    BoundedByteCursor cursor(bytes.data(), bytes.size(), false);
    return manager.ReadFrameState(cursor) && cursor.AtEnd();
}

float Axis(const InputManager& manager, const char* name)
{
    return manager.GetAxis(name, std::strlen(name));
}

// Overwrites four bytes in place. The caller must keep offset + 4 within the vector, as nothing
// here checks it.
void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

int32_t GetInt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// Offset of the joystick row count: past the axis table and its alignment.
size_t JoystickCountOffset(const std::vector<uint8_t>& bytes)
{
    // Counted from the end because the axis table in front varies with the length of its texts,
    // while everything after it has a fixed size: 4 for the row count, 17 rows of 116, three key
    // sets of 92, six floats and two integers, 2,284 bytes in all.
    const size_t tail = 4 + 17 * (4 + 28 * 4) + 3 * (8 + 84) + 6 * 4 + 2 * 4;
    return bytes.size() - tail;
}
}

// Each frame the master's state is sent first, then both managers process the same time step. Axis
// values aren't in the record, so equal values show that the receiver computes the same ramp from
// the received keys and table and that reading doesn't reset it.
TEST(InputFrameState, RoundTripGivesEqualMembersAndTheReceiverRampsLikeTheMaster)
{
    InputManager master(kMemDefault);
    master.MakeDefault();
    master.GetAxes()[0].descriptiveName = "walk sideways";
    master.SetJoystickAxis(3, 5, 0.25f);
    // Row 16 and axis 27 are the last of 17 rows and 28 values, so a loop that stopped one short
    // would lose this value.
    master.SetJoystickAxis(16, 27, -1.0f);
    master.mouseDelta = Vector2f(1.5f, -2.0f);
    master.mouseScrollDelta = Vector2f(0.0f, 3.0f);
    master.mousePosition = Vector2f(320.0f, 7.0f);
    master.reserved[0] = 11;
    master.reserved[1] = -4;

    InputManager receiver(kMemDefault);
    master.SetKeyState(kKeyRight, true);
    for (int frame = 0; frame < 4; ++frame)
    {
        ASSERT_TRUE(ReadState(receiver, WriteState(master))) << frame;
        master.ProcessInput(kFrame);
        receiver.ProcessInput(kFrame);
        EXPECT_FLOAT_EQ(Axis(master, "Horizontal"), Axis(receiver, "Horizontal")) << frame;
        master.InputEndFrame();
        receiver.InputEndFrame();
    }
    EXPECT_GT(Axis(receiver, "Horizontal"), 0.0f);
    // Four calls of InputEndFrame have passed since the scroll was first set, so it is set again
    // just before the record that the checks below compare.
    master.mouseScrollDelta = Vector2f(0.0f, 3.0f);
    ASSERT_TRUE(ReadState(receiver, WriteState(master)));

    ASSERT_EQ(master.GetAxes().size(), receiver.GetAxes().size());
    for (size_t i = 0; i < master.GetAxes().size(); ++i)
    {
        const InputAxis& a = master.GetAxes()[i];
        const InputAxis& b = receiver.GetAxes()[i];
        EXPECT_EQ(a.GetName(), b.GetName()) << i;
        // The record holds the name but no hash, so equality here shows that the reader gave the
        // axis a matching one.
        EXPECT_EQ(a.GetNameHash(), b.GetNameHash()) << i;
        EXPECT_EQ(a.descriptiveName, b.descriptiveName) << i;
        EXPECT_EQ(a.positiveButton, b.positiveButton) << i;
        EXPECT_EQ(a.altNegativeButton, b.altNegativeButton) << i;
        EXPECT_EQ(a.gravity, b.gravity) << i;
        EXPECT_EQ(a.snap, b.snap) << i;
        EXPECT_EQ(a.type, b.type) << i;
        EXPECT_EQ(a.joyNum, b.joyNum) << i;
    }
    EXPECT_EQ(0.25f, receiver.GetJoystickAxis(3, 5));
    EXPECT_EQ(-1.0f, receiver.GetJoystickAxis(16, 27));
    EXPECT_TRUE(receiver.GetKey(kKeyRight));
    EXPECT_EQ(320.0f, receiver.mousePosition.x);
    EXPECT_EQ(3.0f, receiver.mouseScrollDelta.y);
    EXPECT_EQ(-4, receiver.reserved[1]);
    // The receiver's record is the master's byte for byte.
    EXPECT_EQ(WriteState(master), WriteState(receiver));
}

// Each case damages one thing in a copy of a good record. The receiver must refuse it, put the
// cursor back, log one error and write the same bytes as before.
TEST(InputFrameState, RecordsOfTheWrongShapeAreDroppedWhole)
{
    InputManager master(kMemDefault);
    master.MakeDefault();
    master.SetKeyState(kKeyRight, true);
    const std::vector<uint8_t> good = WriteState(master);
    const size_t rows = JoystickCountOffset(good);
    // Confirms the computed offset before the cases rely on it. If the layout changes, the test
    // stops here instead of damaging some other field.
    ASSERT_EQ(17, GetInt(good, rows));
    // Skips the row count and the 17 rows, 4 + 1,972 bytes, to reach the bit count of the first
    // key set.
    const size_t firstSet = rows + 4 + 17 * (4 + 28 * 4);
    ASSERT_EQ(670, GetInt(good, firstSet));

    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The counts sit one step past what is accepted: 1,025 axes against 1,024, 18 rows against 17,
    // 29 values against 28, 671 bits against 670, and 88 bytes against 84. The record cut by one
    // byte fails at its very last integer, when everything else is already staged, and is the
    // hardest test of changing nothing.
    const Case cases[] = {
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"cut inside the axes", [](std::vector<uint8_t>& b) { b.resize(40); }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"negative axis count", [](std::vector<uint8_t>& b) { PutInt(b, 0, -1); }},
        {"1,025 axes", [](std::vector<uint8_t>& b) { PutInt(b, 0, 1025); }},
        {"name longer than the record", [](std::vector<uint8_t>& b) { PutInt(b, 4, 0x7fffffff); }},
        {"18 joystick rows", [rows](std::vector<uint8_t>& b) { PutInt(b, rows, 18); }},
        {"29 joystick values", [rows](std::vector<uint8_t>& b) { PutInt(b, rows + 4, 29); }},
        {"671 key bits", [firstSet](std::vector<uint8_t>& b) { PutInt(b, firstSet, 671); }},
        {"a longer key block array", [firstSet](std::vector<uint8_t>& b) { PutInt(b, firstSet + 4, 88); }},
    };
    for (const Case& c : cases)
    {
        InputManager receiver(kMemDefault);
        receiver.MakeDefault();
        // Differs from the master, which also has a key held, so a state applied in part would
        // show when the bytes are compared.
        receiver.mousePosition = Vector2f(9.0f, 9.0f);
        const std::vector<uint8_t> before = WriteState(receiver);
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        LogTestCapture log;
        BoundedByteCursor cursor(bad.data(), bad.size(), false);
        EXPECT_FALSE(receiver.ReadFrameState(cursor)) << c.name;
        EXPECT_EQ(0u, cursor.Position()) << c.name;
        size_t errors = 0;
        // Adds 1 for each logged text that contains the message, so a second report of the same
        // failure would be caught too.
        for (const std::string& text : log.ListenedTexts())
            errors += text.find("input frame state received from the cluster is malformed") != std::string::npos;
        EXPECT_EQ(1u, errors) << c.name;
        EXPECT_EQ(before, WriteState(receiver)) << c.name;
    }

    // Fewer rows and values than the local table write only those; the local shape stays.
    std::vector<uint8_t> small;
    // Builds a valid record with a smaller joystick part: the good axis table, one row of two
    // values in 16 bytes instead of 1,976, then the good key sets and the rest.
    small.insert(small.end(), good.begin(), good.begin() + rows);
    auto putWord = [&small](int32_t word) { small.insert(small.end(), reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&word) + 4); };
    putWord(1);
    putWord(2);
    float values[2] = {0.5f, -0.5f};
    small.insert(small.end(), reinterpret_cast<uint8_t*>(values), reinterpret_cast<uint8_t*>(values) + 8);
    small.insert(small.end(), good.begin() + firstSet, good.end());
    InputManager receiver(kMemDefault);
    // These two entries lie just outside the record, one past its last value and one in the row
    // after it, so they must come through unchanged.
    receiver.SetJoystickAxis(0, 2, 0.75f);
    receiver.SetJoystickAxis(1, 0, 0.125f);
    ASSERT_TRUE(ReadState(receiver, small));
    EXPECT_EQ(0.5f, receiver.GetJoystickAxis(0, 0));
    EXPECT_EQ(-0.5f, receiver.GetJoystickAxis(0, 1));
    EXPECT_EQ(0.75f, receiver.GetJoystickAxis(0, 2));
    EXPECT_EQ(0.125f, receiver.GetJoystickAxis(1, 0));
    EXPECT_TRUE(receiver.GetKey(kKeyRight));
}

// The fuzzer's seeds come from the writer: a default table, a project's, and each cut short. With
// KAVRI_WRITE_FUZZ_SEEDS set to this folder they are written to FuzzCorpus/FrameState/ there.
TEST(InputFrameState, FuzzSeedsReadBackWhole)
{
    InputManager defaults(kMemDefault);
    defaults.MakeDefault();
    InputManager project(kMemDefault);
    project.MakeDefault();
    // Leaves a table of three axes, the third renamed, so the second seed has a shape and contents
    // of its own.
    project.GetAxes().resize_initialized(3, InputAxis());
    project.GetAxes()[2].SetName("Throttle");
    project.SetJoystickAxis(2, 4, 0.5f);
    project.SetKeyState(kKeyRight, true);
    project.mousePosition = Vector2f(10.0f, 20.0f);
    const std::vector<uint8_t> seeds[] = {WriteState(defaults), WriteState(project)};
    const char* const names[] = {"default", "project"};
    for (int i = 0; i < 2; ++i)
    {
        InputManager receiver(kMemDefault);
        EXPECT_TRUE(ReadState(receiver, seeds[i])) << names[i];
        // Without the variable the test just reads the seeds back and touches no files.
        if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        {
            // Pass 0 writes the whole record and pass 1 its first half under the name with "-cut".
            for (int cut = 0; cut < 2; ++cut)
            {
                const std::string path = std::string(folder) + "/FuzzCorpus/FrameState/" + names[i] + (cut ? "-cut" : "");
                FILE* file = std::fopen(path.c_str(), "wb");
                // Opening a file doesn't create folders, so FuzzCorpus/FrameState must exist
                // already. If it doesn't, the test ends here with the path in its message.
                ASSERT_NE(nullptr, file) << path;
                std::fwrite(seeds[i].data(), 1, cut ? seeds[i].size() / 2 : seeds[i].size(), file);
                std::fclose(file);
            }
        }
    }
}
