// Capability detection and the format tables from scripted drivers: {renderer, version,
// extensions, switches} to the capability record and the format rows.
#include "Runtime/GfxDevice/opengles/CapsGLES.h"

#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLTestSwitches.h"

#include <gtest/gtest.h>

namespace
{
// One scripted driver. requested is the level passed to InitLayer, while major, minor and version
// describe the context the fake then reports, so the two can disagree on purpose.
struct Driver
{
    int32_t requested;
    int major;
    int minor;
    const char* version;
    const char* renderer;
    std::vector<std::string> extensions;
};

// Loads the process-wide fake with one driver. It has to run before InitLayer, because the
// capabilities are worked out there; answers set on the fake afterwards, such as the integers
// below, must also precede InitLayer. ScriptDesktop serves the ES rows too, since their version
// string is what marks them as ES.
void Script(const Driver& driver)
{
    FakeGL& fake = FakeGL::Get();
    fake.ScriptDesktop(driver.major, driver.minor, driver.version);
    fake.renderer = driver.renderer;
    fake.extensions = driver.extensions;
}

TEST(CapsGLES, LevelFollowsTheContextVersion)
{
    struct Case
    {
        Driver driver;
        int32_t expected;
    };
    // The requested level acts as a ceiling: 12 on a 4.1 context gives 8, while 5 on a 4.5 context
    // stays 5.
    const Case cases[] = {
        {{12, 3, 3, "3.3 (Core Profile) Fake", "Fake", {}}, 6},
        {{12, 4, 1, "4.1 Fake", "Fake", {}}, 8},
        {{12, 4, 5, "4.5 (Core Profile) Mesa 22.3.6", "llvmpipe", {}}, 12},
        {{5, 4, 5, "4.5 Fake", "Fake", {}}, 5},
        {{3, 3, 0, "OpenGL ES 3.0 Fake", "Fake", {}}, 2},
        {{1, 2, 0, "OpenGL ES 2.0 Fake", "Fake", {}}, 1},
        // A core request met by an ES context takes that context's ES level.
        {{12, 3, 2, "OpenGL ES 3.2 Mesa 22.3.6", "llvmpipe", {}}, 4},
        {{12, 3, 1, "OpenGL ES 3.1 Fake", "Fake", {}}, 3},
        {{5, 3, 0, "OpenGL ES 3.0 Fake", "Fake", {}}, 2},
    };
    for (const Case& c : cases)
    {
        // A fresh context for each row keeps one driver's detected state out of the next.
        FakeGLContext context;
        Script(c.driver);
        // A failed InitLayer ends the test here, because the checks below would read a record that
        // was not filled.
        ASSERT_TRUE(context.InitLayer(c.driver.requested)) << c.driver.version;
        // The level is held in three places, and all three must agree, since callers may read any
        // of them.
        EXPECT_EQ(c.expected, context.level) << c.driver.version;
        EXPECT_EQ(c.expected, context.caps.glCaps.glLevel);
        EXPECT_EQ(c.expected, context.layer.GetContextLevel());
    }
}

TEST(CapsGLES, FieldsByDriver)
{
    {
        // A Mali-400 on ES 2.0: old mobile, tiled, tier 0.
        FakeGLContext context;
        Script({1, 2, 0, "OpenGL ES 2.0 V@7", "Mali-400 MP", {"GL_OES_texture_npot"}});
        ASSERT_TRUE(context.InitLayer(1));
        const GraphicsCaps& caps = context.caps;
        EXPECT_TRUE(caps.glCaps.isMali);
        EXPECT_TRUE(caps.glCaps.isOldMobileGpu);
        EXPECT_TRUE(caps.glCaps.hasTiledGPU);
        EXPECT_EQ(0, caps.activeTier);
        EXPECT_EQ(2, caps.npotSupport);
        EXPECT_EQ(2, caps.imageEffectsSupport);
        EXPECT_EQ(2, caps.glCaps.esMajorVersionFromString);
        // The fixed string is what remains of "OpenGL ES 2.0 V@7" once the API name and version
        // number are cut off.
        EXPECT_STREQ("V@7", caps.fixedVersionString.c_str());
        EXPECT_EQ(kGLBufferArray, caps.glCaps.defaultBufferTargetIndex);
        EXPECT_EQ(1, caps.glCaps.gpuProgramKindCount);
        // No sync objects on ES 2.0: no GPU fences for scripts.
        EXPECT_FALSE(caps.supportsGPUFence);
    }
    {
        // Clamped: extension features off, level features stay.
        ScopedGLTestSwitches switches({"-force-clamped"});
        FakeGLContext context;
        // The driver does report both extensions, so the lower values below come from the switch
        // and not from a missing extension. The Mali case above has the same texture extension and
        // reaches 2 where this one gets 1.
        Script({1, 2, 0, "OpenGL ES 2.0", "Fake", {"GL_OES_texture_npot", "GL_EXT_texture_filter_anisotropic"}});
        ASSERT_TRUE(context.InitLayer(1));
        EXPECT_EQ(1, context.caps.npotSupport);
        EXPECT_EQ(1, context.caps.imageEffectsSupport);
        EXPECT_FALSE(context.caps.hasAnisoFilter);
        EXPECT_TRUE(context.caps.glCaps.clampedToCoreLevel);
        // The level name also depends on the switch, so this check has to stay inside the scope of
        // the switches object.
        EXPECT_STREQ(" <OpenGL ES 2.0 (no extensions)>", GetContextLevelName(1));
    }
    {
        // llvmpipe's desktop 4.5.
        FakeGLContext context;
        Script({12, 4, 5, "4.5 (Core Profile) Mesa 22.3.6", "llvmpipe (LLVM 15.0.6, 256 bits)", {"GL_EXT_texture_filter_anisotropic"}});
        // The extension alone gives no number; this scripted query answer is where the expected
        // maximum of 16 comes from.
        FakeGL::Get().integers[GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT] = 16;
        ASSERT_TRUE(context.InitLayer(12));
        const GraphicsCaps& caps = context.caps;
        EXPECT_STREQ("OpenGL 4.5 (Core Profile) Mesa 22.3.6", caps.versionString.c_str());
        // Setting the random-write bit on both sides takes it out of the comparison, so the other
        // bits must match exactly and that one may be either.
        EXPECT_EQ(0x23FFFFu | kShaderRequireRandomWrite, caps.shaderCaps | kShaderRequireRandomWrite);
        EXPECT_EQ(8, caps.maxMRTs);
        EXPECT_NE(0u, caps.shaderCaps & kShaderRequireMRT8);
        EXPECT_EQ(16, caps.maxAnisoLevel);
        EXPECT_EQ(2, caps.activeTier);
        // No memory-info extension is scripted for this driver, and 512 is what detection reports
        // without one.
        EXPECT_EQ(512.0f, caps.videoMemoryMB);
        EXPECT_TRUE(caps.glCaps.hasSeparateReadDrawFramebuffers);
        EXPECT_TRUE(caps.glCaps.hasVertexArrayObject);
        EXPECT_EQ(kGLBufferCopyWrite, caps.glCaps.defaultBufferTargetIndex);
        EXPECT_EQ(3, caps.glCaps.gpuProgramKindCount);
        EXPECT_EQ(15, caps.glCaps.maxVertexAttributes);
        EXPECT_TRUE(caps.supportsGPUFence);
        // The device ignores the invert-projection flag: render textures are never rendered flipped.
        EXPECT_TRUE(caps.noRenderTextureFlip);
    }
    {
        // Sixteen attachments report eight; video memory below 128 MB is raised.
        FakeGLContext context;
        Script({12, 4, 5, "4.5", "NVIDIA GeForce", {"GL_NVX_gpu_memory_info"}});
        FakeGL::Get().integers[GL_MAX_COLOR_ATTACHMENTS] = 16;
        // The extension counts in kilobytes: 64 * 1024 KB is 64 MB, which lies under the floor and
        // so is reported as 128.
        FakeGL::Get().integers[GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX] = 64 * 1024;
        ASSERT_TRUE(context.InitLayer(12));
        EXPECT_EQ(8, context.caps.maxMRTs);
        EXPECT_EQ(128.0f, context.caps.videoMemoryMB);
        EXPECT_TRUE(context.caps.glCaps.isNvidia);
        EXPECT_FALSE(context.caps.glCaps.hasDisjointTimerQuery);
    }
    {
        // Cube-map arrays never on ES, even with the extension.
        FakeGLContext context;
        Script({3, 3, 1, "OpenGL ES 3.1", "Fake", {"GL_EXT_texture_cube_map_array"}});
        ASSERT_TRUE(context.InitLayer(3));
        EXPECT_EQ(0u, context.caps.shaderCaps & kShaderRequireCubeArray);
        // Compute is present at this level, which shows that the missing cube-array bit is a
        // decision about that feature and not an empty mask.
        EXPECT_NE(0u, context.caps.shaderCaps & kShaderRequireCompute);
    }
}

TEST(CapsGLES, PciIdsAreReadAsHexadecimal)
{
    const char* vendorPath = "/tmp/kavri-gl-vendor-test";
    const char* devicePath = "/tmp/kavri-gl-device-missing";
    FILE* file = std::fopen(vendorPath, "w");
    // If the file cannot be created the test stops before the path override is set, so there is
    // nothing to undo.
    ASSERT_NE(nullptr, file);
    std::fputs("0x10de\n", file);
    std::fclose(file);
    SetPciIdPathsForTests(vendorPath, devicePath);
    // Both start at -1 so that the 0 expected for the missing device file proves that ReadPciIds
    // wrote it.
    int32_t vendor = -1;
    int32_t device = -1;
    ReadPciIds(vendor, device);
    // The override is shared state, so it is withdrawn before the checks and does not reach later
    // tests.
    SetPciIdPathsForTests(nullptr, nullptr);
    std::remove(vendorPath);
    EXPECT_EQ(0x10de, vendor);
    EXPECT_EQ(0, device);
}

TEST(GLFormatTables, RowsFollowTheCapabilities)
{
    struct Case
    {
        Driver driver;
        // Index into the translation's formats array. The same row can hold different GL formats
        // on different drivers: row 117 is ETC1 on ES 2.0 and ETC2 on desktop 4.5.
        int row;
        GLenum internalFormat;
        GLenum format;
        uint32_t flags;
    };
    const Case cases[] = {
        // ES 2.0 without texture storage: the sRGB row takes the EXT forms.
        {{1, 2, 0, "OpenGL ES 2.0", "Fake", {"GL_EXT_sRGB", "GL_NV_sRGB_formats"}}, 4, GL_SRGB_ALPHA_EXT, GL_SRGB_ALPHA_EXT, 0},
        {{1, 2, 0, "OpenGL ES 2.0", "Fake", {}}, 4, GL_SRGB_ALPHA_EXT, GL_RGBA, 0},
        {{12, 4, 5, "4.5", "Fake", {}}, 4, GL_SRGB8_ALPHA8, GL_RGBA, kGLFormatImmutable},
        {{12, 4, 5, "4.5", "Fake", {}}, 89, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, kGLFormatImmutable},
        {{12, 4, 5, "4.5", "Fake", {}}, 61, GL_R8, GL_RED, kGLFormatImmutable},
        {{1, 2, 0, "OpenGL ES 2.0", "Fake", {}}, 88, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, 0},
        {{1, 2, 0, "OpenGL ES 2.0", "Fake", {}}, 117, GL_ETC1_RGB8_OES, 0, 0},
        {{12, 4, 5, "4.5", "Fake", {}}, 117, GL_COMPRESSED_RGB8_ETC2, 0, kGLFormatImmutable},
        {{12, 4, 5, "4.5", "Fake", {}}, 48, GL_RGBA16F, GL_RGBA, kGLFormatImmutable},
    };
    for (const Case& c : cases)
    {
        FakeGLContext context;
        Script(c.driver);
        ASSERT_TRUE(context.InitLayer(c.driver.requested));
        // The reference points into this iteration's context, so it must not outlive the loop
        // body. Compressed rows are expected to have a format of 0.
        const GLFormatRow& row = context.layer.GetTranslation().formats[c.row];
        EXPECT_EQ(c.internalFormat, row.internalFormat) << "row " << c.row << " on " << c.driver.version;
        EXPECT_EQ(c.format, row.format) << "row " << c.row;
        EXPECT_EQ(c.flags, row.flags) << "row " << c.row;
    }
}

TEST(GLFormatTables, VivanteKeepsS3TCMutableAndES2UsesHalfFloatOES)
{
    {
        FakeGLContext context;
        Script({12, 4, 5, "4.5", "GC2000", {}});
        // Script leaves the vendor alone, so it is set separately, and before InitLayer.
        FakeGL::Get().vendor = "Vivante Corporation";
        ASSERT_TRUE(context.InitLayer(12));
        EXPECT_EQ(0u, context.layer.GetTranslation().formats[94].flags);
        // Row 99 on the same driver keeps the immutable flag, so the exception is confined to
        // certain rows and does not switch texture storage off altogether.
        EXPECT_EQ(uint32_t(kGLFormatImmutable), context.layer.GetTranslation().formats[99].flags);
    }
    FakeGLContext context;
    Script({1, 2, 0, "OpenGL ES 2.0", "Fake", {}});
    ASSERT_TRUE(context.InitLayer(1));
    // The OES half-float enum has a different value from the core one, so an ES 2.0 driver would
    // reject the core constant.
    EXPECT_EQ(GLenum(GL_HALF_FLOAT_OES), context.layer.GetTranslation().vertexFormats[1].type);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER), context.layer.GetTranslation().drawFramebufferTarget);
}

TEST(GLFormatTables, UsageMasksAndReverseLookup)
{
    FakeGLContext context;
    Script({12, 4, 5, "4.5", "Fake", {}});
    ASSERT_TRUE(context.InitLayer(12));
    const GraphicsCaps& caps = context.caps;
    // 26 is 16 + 8 + 2. Row 8 carries the extra 4, which makes 30, while row 89 below has 26
    // without it.
    EXPECT_EQ(26u | 4u, caps.formatUsage[8]);
    EXPECT_EQ(2u, caps.formatUsage[94]);
    EXPECT_EQ(0u, caps.formatUsage[108]);
    EXPECT_EQ(26u, caps.formatUsage[89]);
    EXPECT_TRUE(caps.supportsTextureFormat[4]);
    // An internal format that no row has falls back to 8 instead of reporting an error.
    EXPECT_EQ(8, GetGraphicsFormatFromGLInternalFormat(0x1234));
    EXPECT_EQ(89, GetGraphicsFormatFromGLInternalFormat(GL_DEPTH24_STENCIL8));
    // Row 117 also holds this enum on ES 2.0, as the cases above show, yet the lookup answers 119:
    // it is not a strict inverse of the rows.
    EXPECT_EQ(119, GetGraphicsFormatFromGLInternalFormat(GL_ETC1_RGB8_OES));
    EXPECT_EQ(5, GetSamplerTypeDimension(context.layer.GetTranslation(), GL_SAMPLER_2D_ARRAY));
    EXPECT_EQ(-1, GetSamplerTypeDimension(context.layer.GetTranslation(), GL_FLOAT));

    FakeGLContext es2;
    Script({1, 2, 0, "OpenGL ES 2.0", "Fake", {}});
    ASSERT_TRUE(es2.InitLayer(1));
    EXPECT_EQ(0u, es2.caps.formatUsage[13]);
    // Row 94 had usage 2 on desktop; with no extensions on ES 2.0 it has none, while row 61 keeps
    // its 2.
    EXPECT_EQ(0u, es2.caps.formatUsage[94]);
    EXPECT_EQ(2u, es2.caps.formatUsage[61]);
}
}
