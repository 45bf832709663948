// Tests of the installable native stack-trace provider.
#include "Runtime/Logging/NativeStackTrace.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

TEST(NativeStackTrace, IsEmptyWithoutProvider)
{
    // Starts with text so that the check proves the trace is cleared, not merely left alone.
    EngineString trace("left over");
    GetNativeStackTrace(trace, 0);
    EXPECT_TRUE(trace.empty());
}

namespace
{
// Starts at a value the test never passes, so reading 2 proves the provider ran.
int s_SkipSeen = -1;

void FakeProvider(EngineString& trace, int skipFrames)
{
    s_SkipSeen = skipFrames;
    trace.Append("#0 Frame\n#1 Caller\n");
}
}

TEST(NativeStackTrace, ComesFromInstalledProvider)
{
    SetNativeStackTraceProvider(FakeProvider);
    EngineString trace("left over");
    GetNativeStackTrace(trace, 2);
    // The provider is process-wide, so it is removed here to keep it from leaking into other
    // tests.
    SetNativeStackTraceProvider(nullptr);
    EXPECT_EQ(2, s_SkipSeen);
    EXPECT_EQ(EngineString("#0 Frame\n#1 Caller\n"), trace);

    GetNativeStackTrace(trace, 0);
    EXPECT_TRUE(trace.empty());
}
