// Tests that the thread primitives' reports reach the log as errors with an empty file name.
#include "Runtime/Threads/ThreadReport.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

TEST(ThreadReport, ReportGoesToLogAsErrorWithEmptyFileAndGivenLine)
{
    LogTestCapture capture;
    ReportThreadError("Error joining threads: 3", 135);
    ASSERT_EQ(1u, capture.listened.size());
    // The log may end the text with a line break of its own.
    EXPECT_EQ(0u, capture.listened[0].text.rfind("Error joining threads: 3", 0)) << capture.listened[0].text;
    EXPECT_EQ("", capture.listened[0].file);
    EXPECT_EQ(135, capture.listened[0].line);
    EXPECT_EQ(0x1u, capture.listened[0].mode);
}
