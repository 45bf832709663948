// Managed frames described with the runtime's debug information switched on from the start: the
// compiled fixture method maps back to its source file and line.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false, true)

namespace
{
TEST(ManagedFrames, CompiledCodeMapsBackToTheFixtureSourceLine)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // The description needs a script manager, which the runtime provider answers with.
    InstallScriptingRuntimeProvider();
    MonoManager manager(kMemManager);
    MonoClass* fixture = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest", "FrameFixture");
    int64_t address = 0;
    ManagedCall call = ManagedCall::Prepare(MonoTestRuntime::Get().FindMethod(fixture, "AddressOfTarget", -1));
    call.AddReference(&address);
    call.InvokeVoid(nullptr);
    ASSERT_NE(0, address);

    ManagedFrameInfo info;
    ASSERT_TRUE(DescribeManagedFrame(reinterpret_cast<const void*>(uintptr_t(address) + 1), info));
    EXPECT_EQ("Target", std::string(info.methodName.c_str()));
    EXPECT_EQ("KavriTestFixtures", std::string(info.imageName.c_str()));

    // The prologue maps to no source line; the first instruction of the body that maps does, to
    // a line of the method in the fixture file.
    MonoJitInfo* jit = g_MonoFunctions.mono_jit_info_table_find(g_MonoFunctions.mono_domain_get(), reinterpret_cast<void*>(uintptr_t(address)));
    ASSERT_NE(nullptr, jit);
    const int codeSize = g_MonoFunctions.mono_jit_info_get_code_size(jit);
    ManagedFrameInfo body;
    for (int offset = 1; offset < codeSize && body.line == 0; ++offset)
        ASSERT_TRUE(DescribeManagedFrame(reinterpret_cast<const void*>(uintptr_t(address) + uintptr_t(offset)), body));
    EXPECT_EQ("Target", std::string(body.methodName.c_str()));
    const std::string file = body.sourceFile.c_str();
    EXPECT_EQ("FrameFixtures.cs", file.substr(file.find_last_of('/') + 1));
    // Target's lines in the fixture file.
    EXPECT_GE(body.line, 7);
    EXPECT_LE(body.line, 11);
    RemoveScriptingRuntimeProvider();
}
}
