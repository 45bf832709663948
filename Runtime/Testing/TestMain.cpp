// Entry point of every unit-test executable: brings the process-wide state up as the player does
// before running the tests.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Testing/TestStartUp.h"

namespace
{
// Each test suite starts on the capability record the one before it started on: a device a suite
// makes fills the process's record, and a later suite on another device must not draw by it (the
// player makes one device per process; a test program makes many).
class GraphicsCapsPerSuite : public testing::EmptyTestEventListener
{
    void OnTestSuiteStart(const testing::TestSuite&) override { m_Saved = GetGraphicsCaps(); }
    void OnTestSuiteEnd(const testing::TestSuite&) override { GetGraphicsCaps() = m_Saved; }
    GraphicsCaps m_Saved;
};
} // namespace

int main(int argc, char** argv)
{
    StartUpAsPlayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new GraphicsCapsPerSuite);
    int result = RUN_ALL_TESTS();
    CleanUpAsPlayer();
    return result;
}
