// The sanitizer build's dlclose: third-party drivers and the managed runtime stay mapped, every
// other library closes as usual.
#include <gtest/gtest.h>

#if KAVRI_SANITIZE
#include "Tools/Sanitizer/DriverRetention.h"

#include <dlfcn.h>

namespace
{
struct RetentionCase
{
    const char* path;
    bool retained;
};

const RetentionCase kRetentionCases[] = {
    {"/usr/lib/i386-linux-gnu/dri/swrast_dri.so", true},
    {"/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so", true},
    {"/usr/lib/i386-linux-gnu/libvulkan_lvp.so", true},
    {"libvulkan.so.1", true},
    {"/usr/lib/i386-linux-gnu/libVkLayer_khronos_validation.so", true},
    {"/usr/lib/i386-linux-gnu/libGLX_mesa.so.0", true},
    {"/usr/lib/i386-linux-gnu/libLLVM-15.so.1", true},
    {"/tmp/data/Mono/x86/libmonoboehm-2.0.so.1", true},
    // Our own libraries: the runtime adapter, the engine, plugins and stand-ins.
    {"/tmp/data/Mono/x86/libmono.so", false},
    {"/tmp/data/MonoBleedingEdge/x86/libmonobdwgc-2.0.so", false},
    {"/work/build-asan/libkavri-engine.so", false},
    {"/work/build-asan/libzdependency.so", false},
    // A driver's name only as a folder, or the suffix alone.
    {"/opt/libvulkan/libplugin.so", false},
    {"/opt/_dri.so", false},
    {"", false},
};
}

TEST(DriverRetention, ThirdPartyDriversAndRuntimeAreKeptByBaseName)
{
    for (const RetentionCase& entry : kRetentionCases)
        EXPECT_EQ(IsRetainedLibrary(entry.path), entry.retained) << entry.path;
}

TEST(DriverRetention, ClosedVulkanLoaderStaysMapped)
{
    void* loader = dlopen("libvulkan.so.1", RTLD_NOW);
    if (loader == nullptr)
        GTEST_SKIP() << "libvulkan.so.1 is not installed: " << dlerror();
    ASSERT_EQ(dlclose(loader), 0);
    void* again = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(again, nullptr);
    if (again != nullptr)
        dlclose(again);
}
#else
TEST(DriverRetention, OnlyInTheSanitizerBuild)
{
    GTEST_SKIP() << "the program's own dlclose exists only in the sanitizer build";
}
#endif
