// Tests of LogOnce: one report per distinct record, again after clearing or without a history.
#include "Runtime/Settings/LogOnce.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

namespace
{
    // Checks the filter by counting what a log capture receives. The history is shared by the
    // process, so it is created if needed and emptied before each test, and emptied again
    // afterwards.
    class LogOnceFixture : public testing::Test
    {
    protected:
        void SetUp() override
        {
            CreateLogOnceHistory();
            ClearLogOnceHistory();
        }
        void TearDown() override { ClearLogOnceHistory(); }
    };
}

TEST_F(LogOnceFixture, EachDistinctRecordIsReportedOnce)
{
    // After the first row, a row either repeats an earlier record or differs from the first in one
    // part: instance id, mode, letter case, a trailing space or a shorter text.
    struct Call { const char* text; unsigned mode; int instanceID; bool reported; };
    const Call calls[] = {
        {"texture missing", kLogModeWarning, 0, true},
        {"texture missing", kLogModeWarning, 0, false},
        {"texture missing", kLogModeWarning, 5, true},
        {"texture missing", kLogModeError, 0, true},
        {"Texture missing", kLogModeWarning, 0, true},
        {"texture missing ", kLogModeWarning, 0, true},
        {"texture", kLogModeWarning, 0, true},
        {"texture missing", kLogModeWarning, 5, false},
        {"texture", kLogModeWarning, 0, false},
    };
    LogTestCapture capture;
    for (const Call& call : calls)
    {
        // The capture keeps growing over the loop, so each call is judged by the difference.
        size_t before = capture.listened.size();
        LogOnce(EngineString(call.text, kMemString), call.mode, call.instanceID);
        ASSERT_EQ(before + (call.reported ? 1 : 0), capture.listened.size()) << call.text << " " << call.instanceID;
        if (call.reported)
        {
            const CapturedListenerCall& reported = capture.listened.back();
            // The captured text carries a line end that the caller did not pass.
            EXPECT_EQ(std::string(call.text) + "\n", reported.text);
            EXPECT_EQ(call.mode, reported.mode);
            EXPECT_EQ(call.instanceID, reported.instanceID);
            EXPECT_EQ("", reported.file);
            EXPECT_EQ(0, reported.line);
        }
    }
}

TEST_F(LogOnceFixture, ClearingTheHistoryReportsAgain)
{
    LogTestCapture capture;
    EngineString message("shader failed", kMemString);
    LogOnce(message, kLogModeError, 3);
    LogOnce(message, kLogModeError, 3);
    ClearLogOnceHistory();
    LogOnce(message, kLogModeError, 3);
    // The first and third calls report; the second is held back.
    EXPECT_EQ(2u, capture.listened.size());
}

TEST_F(LogOnceFixture, WithoutAHistoryEveryCallReports)
{
    // Leaves the history pointer null, the state before initialisation and after cleanup, in which
    // nothing can be remembered.
    DestroyLogOnceHistory();
    {
        LogTestCapture capture;
        EngineString message("early message", kMemString);
        LogOnce(message, kLogModeWarning, 0);
        LogOnce(message, kLogModeWarning, 0);
        EXPECT_EQ(2u, capture.listened.size());
    }
    // Restores the history for whatever runs next in this process.
    CreateLogOnceHistory();
}
