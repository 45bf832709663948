// Native stack traces: the runtime tag through a symboliser seam fed synthetic texts and a fake
// compiled-frame lookup, the skipping and buffer forms, the frame capture and its hash, and the
// real walk of this thread's stack behind the log's provider.
#include "Runtime/Player/NativeStacktrace.h"

#include "Runtime/Logging/NativeStackTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks the text and capture forms in two ways. The fixture's tests install kSeams, so the symbol
// texts come from s_Texts and the two flags decide whether the pretended runtime is up and knows a
// frame; this makes exact output comparable. The plain tests leave the seams unset and walk the
// real stack, so they compare only properties such as counts, line ends and equal hashes.
std::vector<const char*> s_Texts;
bool s_RuntimeUp = true;
bool s_KnowsFrames = true;

// One block, as backtrace_symbols returns it: the pointers, then the texts.
char** SyntheticSymbols(void* const*, int count)
{
    // Room for the pointer table plus each text with its terminator; a null text takes no bytes
    // beyond its pointer. The code under test frees the result with one free, so it has to be a
    // single malloc block.
    size_t bytes = sizeof(char*) * size_t(count);
    for (int i = 0; i < count; ++i)
        bytes += s_Texts[size_t(i)] != nullptr ? std::strlen(s_Texts[size_t(i)]) + 1 : 0;
    char** block = static_cast<char**>(std::malloc(bytes));
    char* text = reinterpret_cast<char*>(block + count);
    for (int i = 0; i < count; ++i)
    {
        const char* source = s_Texts[size_t(i)];
        block[i] = source != nullptr ? text : nullptr;
        if (source != nullptr)
        {
            std::strcpy(text, source);
            text += std::strlen(source) + 1;
        }
    }
    return block;
}

bool FakeDescription(void* address, EngineString& description)
{
    if (!s_KnowsFrames)
        return false;
    // The address is printed in decimal, which lets the expected text show which frame was looked
    // up.
    description = ("Game:Method (" + std::to_string(reinterpret_cast<uintptr_t>(address)) + ")").c_str();
    return true;
}

bool FakeRuntimeUp() { return s_RuntimeUp; }

const NativeStacktraceSeams kSeams = {SyntheticSymbols, FakeDescription, FakeRuntimeUp};

class NativeStacktraceText : public testing::Test
{
protected:
    void SetUp() override { SetNativeStacktraceSeamsForTests(&kSeams); }
    void TearDown() override
    {
        // Removes the seams and raises both flags again, so a test that lowered them cannot affect
        // the next one.
        SetNativeStacktraceSeamsForTests(nullptr);
        s_RuntimeUp = s_KnowsFrames = true;
    }
    std::string Format(const std::vector<const char*>& texts, int skipFrames = 0)
    {
        s_Texts = texts;
        // The addresses are 1, 2, 3 and so on, in step with the texts.
        std::vector<void*> frames;
        for (size_t i = 0; i < texts.size(); ++i)
            frames.push_back(reinterpret_cast<void*>(i + 1));
        EngineString out;
        FormatNativeStacktrace(frames.data(), int(frames.size()), skipFrames, out);
        return out.c_str();
    }
};

const std::string kTag = "[Mono JITed code]                  ";

// Two frames: inside the capture and this function's own call site (no tail call), so every
// call of it walks the same path whatever calls it.
__attribute__((noinline)) uint32_t CaptureHere(void** out)
{
    // Room for 3 entries means 2 frames and the null. A third frame would be the return address in
    // the caller, which differs between two call sites and would change the hash.
    const uint32_t hash = CaptureStackFrames(out, 3, 0);
    asm volatile("" ::: "memory");
    return hash;
}
}

TEST_F(NativeStacktraceText, OnlyUnnamedFramesOfARunningRuntimeGetTheTag)
{
    EXPECT_EQ("???" + kTag + "Game:Method (1)\n" + "ab\n" + "[0x1]\n" + "lib(+0x10) [0x4]\n" + "x???" + kTag + "Game:Method (5)\n",
        Format({"???", "ab", "[0x1]", "lib(+0x10) [0x4]", "x??? [0x5]", nullptr}));
    // Two characters never qualify, even as "??".
    EXPECT_EQ("??\n", Format({"??"}));

    // With the frame unknown or the runtime down, the symbol text must come through unchanged.
    s_KnowsFrames = false;
    EXPECT_EQ("???\n", Format({"???"}));
    s_KnowsFrames = true;
    s_RuntimeUp = false;
    EXPECT_EQ("???\n", Format({"???"}));
}

TEST_F(NativeStacktraceText, SkippingAndTheBufferForm)
{
    EXPECT_EQ("c\n", Format({"a", "b", "c"}, 2));
    EXPECT_EQ("", Format({"a", "b"}, 5));

    s_Texts = {"???", nullptr, "b"};
    void* frames[] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(2), reinterpret_cast<void*>(3)};
    char buffer[64];
    FormatStackFramesToBuffer(buffer, frames, 3);
    EXPECT_STREQ("???\nb\n", buffer) << "the buffer form never tags";
    FormatStackFramesToBuffer(buffer, frames, 0);
    EXPECT_STREQ("", buffer);
}

TEST(NativeStacktrace, CaptureHashesTheFramesAndEndsWithANull)
{
    void* out[16];
    // One entry is just enough for the closing null, so no frame is collected and the hash stays
    // 0.
    EXPECT_EQ(0u, CaptureStackFrames(out, 1, 0));
    EXPECT_EQ(nullptr, out[0]);

    void* first[16];
    void* second[16];
    uint32_t hashes[2];
    hashes[0] = CaptureHere(first);
    hashes[1] = CaptureHere(second);
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_NE(0u, hashes[0]);
    int count = 0;
    uint32_t hash = 0;
    while (first[count] != nullptr)
    {
        EXPECT_EQ(first[count], second[count]) << "frame " << count;
        // Chaining the same step over the stored frames, in order from 0, must reproduce the
        // returned hash.
        hash = HashStackFrame(hash, first[count]);
        ++count;
    }
    EXPECT_EQ(2, count);
    EXPECT_EQ(hashes[0], hash);
    // A single frame hashes to its (folded) address.
    void* frame = reinterpret_cast<void*>(uintptr_t(0x12345678));
    // From a hash of 0 the shifted terms vanish, and the upper address half is 0, so the low 32
    // bits come out unchanged.
    EXPECT_EQ(0x12345678u, HashStackFrame(0, frame));

    void* deep[16];
    CaptureStackFrames(deep, 16, 0);
    int deepCount = 0;
    while (deep[deepCount] != nullptr)
        ++deepCount;
    EXPECT_GT(deepCount, 2);
    EXPECT_LT(deepCount, 16) << "at most maxFrames - 1 frames";

    NativeStacktrace trace;
    CaptureNativeStacktrace(trace, 600, 0);  // above the stack buffer's size: from TempAlloc
    EXPECT_GT(trace.frames.size(), 1u);
    EXPECT_TRUE(GetManagedStackFrames(trace).empty()) << "native frames are no managed frames";
}

TEST(NativeStacktrace, TheThreadsOwnStackAsTextBehindTheLogsProvider)
{
    const EngineString text = GetNativeStacktrace(0);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.c_str()[text.size() - 1]);
    EXPECT_EQ(std::string::npos, std::string(text.c_str()).find("[Mono JITed code]"));
    // 1000 is more than the 128 frames a text walk collects, so every frame is skipped.
    EXPECT_EQ("", std::string(GetNativeStacktrace(1000).c_str()));

    InstallNativeStacktraceProvider();
    EngineString logged;
    GetNativeStackTrace(logged, 0);
    // The provider is global to the log, so it is taken out again before the checks go on.
    SetNativeStackTraceProvider(nullptr);
    EXPECT_FALSE(logged.empty());

    char buffer[256];
    std::memset(buffer, 'x', sizeof(buffer));
    WriteNativeStacktraceToBuffer(buffer, sizeof(buffer), 0);
    EXPECT_EQ('x', buffer[0]) << "no lines asked for";
    // Of 8 bytes one goes to the terminator, which leaves 7 characters of the first line.
    WriteNativeStacktraceToBuffer(buffer, 8, 100);
    EXPECT_EQ(7u, std::strlen(buffer)) << "cut by the bounded formatting";
    WriteNativeStacktraceToBuffer(buffer, sizeof(buffer), 2);
    const std::string two(buffer);
    EXPECT_EQ(2, std::count(two.begin(), two.end(), '\n'));
}
