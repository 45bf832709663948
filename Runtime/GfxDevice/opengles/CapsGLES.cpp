// The OpenGL capability detection, step by step in the order the settled record depends on.
#include "Runtime/GfxDevice/opengles/CapsGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Utilities/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{
// One context level: the GL version it stands for and the shader capability bits a context of that
// level starts with.
struct LevelRow
{
    int32_t major;
    int32_t minor;
    uint32_t shaderCaps;
};
// The index is the context level: 1 to 4 are ES, 5 to 12 are desktop, and 0 is the row for no
// known level. Rows 3 and 4 share version 3.1, since the second differs by its extension pack and
// not by its version. Code here tests levels as numeric ranges, so inserting or reordering a row
// would change what those ranges mean.
constexpr LevelRow kLevels[13] = {
    {0, 0, 0}, {2, 0, 0xE3}, {3, 0, 0xFF7}, {3, 1, 0xCFF7}, {3, 1, 0xCFF7}, {3, 2, 0x201FFF}, {3, 3, 0x201FFF},
    {4, 0, 0x201FFF}, {4, 1, 0x233FFF}, {4, 2, 0x233FFF}, {4, 3, 0x23FFFF}, {4, 4, 0x23FFFF}, {4, 5, 0x23FFFF},
};
// Indexed by the same level as kLevels, so the rows of both name tables must stay in step with it.
const char* const kLevelNames[13] = {
    " <OpenGL>", " <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>", " <OpenGL 3.2>",
    " <OpenGL 3.3>", " <OpenGL 4.0>", " <OpenGL 4.1>", " <OpenGL 4.2>", " <OpenGL 4.3>", " <OpenGL 4.4>", " <OpenGL 4.5>",
};
const char* const kClampedLevelNames[13] = {
    " <OpenGL>", " <OpenGL ES 2.0 (no extensions)>", " <OpenGL ES 3.0 (no extensions)>",
    " <OpenGL ES 3.1 (no extensions)>", " <OpenGL ES 3.1 AEP (no extensions)>", " <OpenGL 3.2 (no extensions)>",
    " <OpenGL 3.3 (no extensions)>", " <OpenGL 4.0 (no extensions)>", " <OpenGL 4.1 (no extensions)>",
    " <OpenGL 4.2 (no extensions)>", " <OpenGL 4.3 (no extensions)>", " <OpenGL 4.4 (no extensions)>",
    " <OpenGL 4.5 (no extensions)>",
};

// Points into the GraphicsCaps that the caller handed to DetectCapabilities. Nothing is copied or
// owned here, so that record has to outlive the readers of GetCapsGLES.
const GraphicsCapsGL* s_CapsGLES = nullptr;
const char* s_VendorPath = nullptr;
const char* s_DevicePath = nullptr;

// Base 16 makes strtol accept an optional 0x prefix and stop at the newline, so "0x10de" gives
// 4318. Text without hex digits gives 0, the same answer as a missing or empty file, so callers
// can't tell these cases apart.
int32_t ReadHexFile(const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return 0;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof(line), file) != nullptr;
    std::fclose(file);
    return read ? int32_t(std::strtol(line, nullptr, 16)) : 0;
}

bool Contains(const EngineString& text, const char* part)
{
    return std::strstr(text.c_str(), part) != nullptr;
}

bool InRange(int32_t level, int32_t low, int32_t high) { return level >= low && level <= high; }

// Logs the extension list in the way the level allows: ES 2.0 has one space-separated string,
// while later contexts are asked for one name at a time, because core profiles no longer answer
// the single-string query.
void PrintExtensions(const CallLayerGLES& layer, int32_t level)
{
    EngineString list(kMemGfxDevice);
    if (level == kGLContextLevelES20)
    {
        const char* extensions = layer.gl.glGetString != nullptr ? reinterpret_cast<const char*>(layer.gl.glGetString(GL_EXTENSIONS)) : nullptr;
        if (extensions != nullptr)
            list = extensions;
    }
    else if (layer.gl.glGetStringi != nullptr)
    {
        const GLint count = layer.GetInteger(GL_NUM_EXTENSIONS);
        for (GLint i = 0; i < count; ++i)
            if (const char* extension = reinterpret_cast<const char*>(layer.gl.glGetStringi(GL_EXTENSIONS, GLuint(i))))
            {
                // The names are joined with spaces, so both queries leave text of the same shape
                // for the printing below.
                list += extension;
                list += " ";
            }
    }
    // A missing entry point, a null answer and a count of zero all leave the list empty and end
    // here.
    if (list.empty())
    {
        PrintConsole("glGetString(GL_EXTENSIONS) - failure\n");
        return;
    }
    constexpr size_t kLine = 1023;
    // The list is cut by length alone, so a name may be split across two lines of the log. A list
    // of 2500 characters prints as pieces of 1023, 1023 and 454.
    for (size_t at = 0; at < list.size(); at += kLine)
    {
        const EngineString piece = list.substr(at, kLine);
        PrintConsole("%s\n", piece.c_str());
    }
}
}

const GraphicsCapsGL* GetCapsGLES() { return s_CapsGLES; }

const char* GetContextLevelName(int32_t level)
{
    // Must come before the lookup: both tables have 13 rows, and an unknown level falls back to
    // the plain name in row 0.
    if (level < 0 || level > 12)
        level = 0;
    return HasCommandLineFlag("force-clamped") ? kClampedLevelNames[level] : kLevelNames[level];
}

const char* GetCurrentContextLevelName()
{
    // Without a current call layer the level counts as 0, which gives the name without a version.
    const CallLayerGLES* layer = GetCurrentCallLayer();
    return GetContextLevelName(layer != nullptr ? layer->GetContextLevel() : 0);
}

// The first matching row in the ES or desktop range wins. ES 3.1 therefore gives 3 and not 4,
// desktop 4.5 gives 12, and ES 3.2 gives 0 because the 3.2 row lies in the desktop range.
int32_t LevelFromVersion(int32_t major, int32_t minor, bool es)
{
    const int32_t first = es ? 1 : 5;
    const int32_t last = es ? 4 : 12;
    for (int32_t level = first; level <= last; ++level)
        if (kLevels[level].major == major && kLevels[level].minor == minor)
            return level;
    return 0;
}

void SetPciIdPathsForTests(const char* vendorPath, const char* devicePath)
{
    // Only the pointers are kept, so the strings must stay alive for as long as ReadPciIds may be
    // called.
    s_VendorPath = vendorPath;
    s_DevicePath = devicePath;
}

void ReadPciIds(int32_t& vendorID, int32_t& deviceID)
{
    vendorID = ReadHexFile(s_VendorPath != nullptr ? s_VendorPath : "/sys/class/drm/card0/device/vendor");
    deviceID = ReadHexFile(s_DevicePath != nullptr ? s_DevicePath : "/sys/class/drm/card0/device/device");
}

// Matches by substring, so one entry can cover a series: "Adreno (TM) 2" matches "Adreno (TM) 225"
// but not "Adreno (TM) 320". It reads rendererString, which has to be filled in first.
bool IsOldMobileGpu(const GraphicsCaps& caps)
{
    static const char* const kOld[] = {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX",
        "Adreno (TM) 2", "Tegra 3", "Tegra 4", "Vivante GC1000", "VideoCore IV", "Bluestacks"};
    for (const char* name : kOld)
        if (Contains(caps.rendererString, name))
            return true;
    return false;
}

bool HasTextureStorage(const CallLayerGLES& layer, int32_t level, bool clamped, int32_t esMajorFromString)
{
    // Texture storage is part of ES 3.0 and desktop 4.2, so these levels have it even when
    // extensions are clamped away. Desktop levels 5 to 8 and ES 2.0 go on to the extension checks.
    if (InRange(level, 2, 4) || InRange(level, 9, 12))
        return true;
    if (clamped)
        return false;
    if (layer.HasExtension("GL_ARB_texture_storage"))
        return true;
    // On ES 2.0 the EXT extension isn't enough by itself: the driver must also offer the maximum
    // mip level control, or name ES 3 or later in its version string. Other levels that get here
    // accept the extension alone.
    if (layer.HasExtension("GL_EXT_texture_storage"))
        return level != 1 || layer.HasExtension("GL_APPLE_texture_max_level") || esMajorFromString > 2;
    return false;
}

// Takes no clamp flag, so ES 2.0 extensions count here even under "force-clamped". The NV route
// needs both extensions together, and level 0 gets false.
bool HasDrawBuffers(const CallLayerGLES& layer, int32_t level)
{
    if (InRange(level, 2, 12))
        return true;
    if (level == 1)
        return layer.HasExtension("WEBGL_draw_buffers") ||
            (layer.HasExtension("GL_NV_draw_buffers") && layer.HasExtension("GL_NV_fbo_color_attachments"));
    return false;
}

// Works in dependent steps: the level is settled first, then strings and GPU family, then features
// and limits, and later steps read fields that earlier ones wrote. Some branches leave a field
// untouched when it doesn't apply, so the record should arrive with its defaults in place. The
// final level goes back to the caller through the reference.
void DetectCapabilities(CallLayerGLES& layer, GraphicsCaps& caps, int32_t& level)
{
    GraphicsCapsGL& gl = caps.glCaps;
    // Set before any field is filled, so GetCapsGLES called during detection returns a record that
    // is still being written.
    s_CapsGLES = &gl;
    const bool clamped = HasCommandLineFlag("force-clamped");
    // Asks the driver's list directly and ignores "force-clamped". Use it where the answer must
    // hold under clamping too, and ext below where clamping should hide the extension.
    auto has = [&](const char* name) { return layer.HasExtension(name); };
    // True when at least one of the names is present, and false for all of them under
    // "force-clamped". Where a feature needs two extensions together, the code calls this once for
    // each and joins the results with &&.
    auto ext = [&](std::initializer_list<const char*> names) {
        if (clamped)
            return false;
        for (const char* name : names)
            if (layer.HasExtension(name))
                return true;
        return false;
    };

    // 1-2: the version and the level it allows.
    const bool esRequest = IsGLContextLevelES(level);
    // ES 2.0 doesn't define the integer version queries, which came with ES 3.0, so its version is
    // written down instead of asked for.
    if (level == kGLContextLevelES20)
    {
        gl.contextMajorVersion = 2;
        gl.contextMinorVersion = 0;
    }
    else
    {
        gl.contextMajorVersion = layer.GetInteger(GL_MAJOR_VERSION);
        gl.contextMinorVersion = layer.GetInteger(GL_MINOR_VERSION);
    }
    const int32_t major = gl.contextMajorVersion;
    const int32_t minor = gl.contextMinorVersion;
    // The highest level the reported version can carry; 12 means no limit beyond the request.
    // Desktop 4.x maps to 7 plus the minor version, so 4.1 gives 8, and 4.6 would give 13 and is
    // held at 12.
    int32_t cap = 12;
    if (esRequest)
        cap = major == 2 ? 1 : (major == 3 && minor == 0 ? 2 : 12);
    else if (major == 3)
        cap = minor <= 2 ? 5 : 6;
    else if (major == 4)
        cap = std::min(7 + minor, 12);
    // This can only lower the request: level 12 on a 4.1 context becomes 8, level 4 on ES 3.0
    // becomes 2, and level 6 on a 4.5 context stays 6.
    level = std::min(level, cap);
    // A desktop request that the window layer could only meet with an ES context (its version
    // string says so) gets the ES level of that context: a desktop level there would pick desktop
    // shaders and entry points the driver does not have.
    const char* versionText = layer.GetString(2);
    if (!esRequest && versionText != nullptr && std::strncmp(versionText, "OpenGL ES", 9) == 0)
    {
        // These assignments replace the capped desktop level. ES 3.0 gives 2, ES 3.1 gives 3 or,
        // with the Android extension pack, 4, and anything later gives 4.
        if (major < 3)
            level = 1;
        else if (major == 3 && minor == 0)
            level = 2;
        else
            level = major == 3 && minor == 1 && !has("GL_ANDROID_extension_pack_es31a") ? 3 : 4;
    }
    // The level is final from here on, and every range test below relies on that.
    gl.glLevel = level;
    gl.majorVersion = major;
    gl.minorVersion = minor;
    // Taken from the settled level, unlike esRequest: after a desktop request was met by an ES
    // context, esRequest is false while es is true.
    const bool desktop = IsGLContextLevelDesktop(level);
    const bool es = IsGLContextLevelES(level);

    // 3-6: masks, ids, strings.
    caps.defaultVertexChannelMask = 134;
    // A starting point, not the final mask. Later steps set or clear the bits for compute, random
    // write, texture arrays, geometry, tessellation and instancing, and add the multiple render
    // target bits.
    caps.shaderCaps = kLevels[level].shaderCaps;
    ReadPciIds(caps.vendorID, caps.deviceID);
    const char* vendor = layer.GetString(0);
    const char* renderer = layer.GetString(1);
    const char* version = layer.GetString(2);
    caps.vendorString = vendor != nullptr ? vendor : "";
    caps.rendererString = renderer != nullptr ? renderer : "";
    caps.driverVersionString = version != nullptr ? version : "";
    gl.clampedToCoreLevel = clamped;
    caps.fixedVersionString = "n/a";
    {
        // Splits the version string into at most four words. "OpenGL ES 3.2 build7" gives major
        // version 3 and the fixed version "build7", while "OpenGL ES 2.0" has no fourth word and
        // keeps "n/a".
        EngineString pieces[4] = {EngineString(kMemGfxDevice), EngineString(kMemGfxDevice), EngineString(kMemGfxDevice), EngineString(kMemGfxDevice)};
        int count = 0;
        const char* at = version != nullptr ? version : "";
        while (*at != '\0' && count < 4)
        {
            while (*at == ' ')
                ++at;
            const char* start = at;
            while (*at != '\0' && *at != ' ')
                ++at;
            // Trailing spaces leave start at the end of the text, and this check keeps them from
            // counting as an empty word.
            if (at > start)
                pieces[count++] = EngineString(start, size_t(at - start));
        }
        if (count >= 3 && pieces[0] == "OpenGL" && pieces[1] == "ES")
        {
            gl.esMajorVersionFromString = std::atoi(pieces[2].c_str());
            if (count >= 4)
                caps.fixedVersionString = pieces[3];
        }
        // Desktop drivers usually start with the number, so "4.5.0" becomes "OpenGL 4.5.0". A
        // string that already starts with the word OpenGL is kept as it is, so the word isn't
        // doubled.
        if (count >= 1 && pieces[0] == "OpenGL")
            caps.versionString = version;
        else
        {
            caps.versionString = "OpenGL ";
            caps.versionString += version != nullptr ? version : "";
        }
    }
    caps.maxVSyncCount = 4;
    caps.usesOpenGLTextureCoords = true;

    // 7-8: GPU family.
    gl.isVideoCore = Contains(caps.rendererString, "VideoCore");
    // The family flags are independent substring tests on the renderer name, case-sensitive and
    // not exclusive. Vivante is the exception and is looked up in the vendor string.
    gl.isPowerVR = Contains(caps.rendererString, "PowerVR");
    gl.isMali = Contains(caps.rendererString, "Mali");
    gl.isAdreno = Contains(caps.rendererString, "Adreno");
    gl.isTegra = Contains(caps.rendererString, "Tegra");
    gl.isIntel = Contains(caps.rendererString, "Intel");
    gl.isNvidia = Contains(caps.rendererString, "NVIDIA");
    gl.isAmd = Contains(caps.rendererString, "AMD") || Contains(caps.rendererString, "ATI");
    gl.isVivante = Contains(caps.vendorString, "Vivante");
    // Stays false above ES 2.0 whatever the renderer name says. The tier choice further down uses
    // it to pick tier 0.
    gl.isOldMobileGpu = level == 1 && IsOldMobileGpu(caps);
    gl.hasTiledGPU = gl.isPowerVR || gl.isAdreno || gl.isMali || gl.isVivante;
    gl.vendorIsImagination = gl.isPowerVR;
    gl.isAdrenoDriver = gl.isAdreno;
    gl.isPowerVROrMali = gl.isPowerVR || gl.isMali;

    // 9-12.
    gl.hasFboRenderMipmap = level == 1 ? has("GL_OES_fbo_render_mipmap") : true;
    // The sources are tried in turn and a later one overrides an earlier one. The NVX and ATI
    // queries answer in kilobytes, so 4194304 becomes 4096 MB, while the GLX query already answers
    // in megabytes.
    float memory = 0.0f;
    if (has("GL_NVX_gpu_memory_info"))
        memory = float(layer.GetInteger(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX)) / 1024.0f;
    if (has("GL_ATI_meminfo"))
    {
        // This query writes four integers, so it needs an array of that size. The first one is the
        // total free memory of the texture pool.
        GLint values[4] = {};
        if (layer.gl.glGetIntegerv != nullptr)
            layer.gl.glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, values);
        memory = float(values[0]) / 1024.0f;
    }
    // The GLX renderer query is a window-system extension: asked only where the GL list names it,
    // since a GLX lookup may answer a stub on an EGL context.
    if (has("GLX_MESA_query_renderer") && GetGLProcAddressFunction() != nullptr)
        if (auto query = reinterpret_cast<PFNGLXQUERYCURRENTRENDERERINTEGERMESAPROC>(GetGLProcAddressFunction()("glXQueryCurrentRendererIntegerMESA")))
        {
            unsigned int value = 0;
            if (query(GLX_RENDERER_VIDEO_MEMORY_MESA, &value))
                memory = float(value);
        }
    // Below 1 MB means that nothing useful was reported, and 512 is assumed. This has to run
    // before the floor of 128, which would otherwise turn an unknown 0 into 128. A reported 64
    // does become 128.
    if (memory < 1.0f)
        memory = 512.0f;
    if (memory < 128.0f)
        memory = 128.0f;
    caps.videoMemoryMB = memory;
    // The desktop test comes first so that an ES context isn't asked for GL_STEREO, which ES
    // doesn't define.
    gl.hasNativeStereo = desktop && layer.GetInteger(GL_STEREO) == 1;
    gl.hasDebugLabel = has("GL_EXT_debug_label");
    gl.hasNvDepthNonlinear = ext({"GL_NV_depth_nonlinear"});
    gl.hasCoverageSample = ext({"GL_NV_coverage_sample"});

    // 13: compute.
    gl.maxComputeBufferInputs = 0;
    // Compute is core in ES 3.1 and desktop 4.3. Below that all three ARB extensions are needed,
    // because the compute path also relies on image access and storage buffers.
    if (level == 3 || level == 4 || InRange(level, 10, 12) ||
        (!clamped && has("GL_ARB_compute_shader") && has("GL_ARB_shader_image_load_store") && has("GL_ARB_shader_storage_buffer_object")))
        caps.shaderCaps |= kShaderRequireCompute;
    if (caps.shaderCaps & kShaderRequireCompute)
    {
        gl.maxShaderStorageBindings = std::min<int32_t>(layer.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gl.maxAtomicCounterBindings = std::min<int32_t>(layer.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        // A buffer input is limited by both storage bindings and image units. With 96 bindings,
        // capped to 24, and 8 image units the result is 8. With no image units it is 0, and random
        // write is cleared while the compute bit stays.
        gl.maxComputeBufferInputs = std::min<int32_t>(gl.maxShaderStorageBindings, layer.GetInteger(GL_MAX_IMAGE_UNITS));
        if (gl.maxComputeBufferInputs >= 1)
            caps.shaderCaps |= kShaderRequireRandomWrite;
        else
            caps.shaderCaps &= ~uint32_t(kShaderRequireRandomWrite);
    }

    // 14-15.
    gl.hasIndirectDraw = level == 3 || level == 4 || InRange(level, 7, 12) || ext({"GL_ARB_draw_indirect"});
    caps.hasIndirectArguments = gl.hasIndirectDraw;
    gl.hasBaseVertexDraw = desktop || ext({"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex", "GL_ARB_draw_elements_base_vertex"});
    PrintConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("Version:  %s\n", caps.driverVersionString.c_str());
    PrintConsole("GLES:     %d\n", int(gl.esMajorVersionFromString));
    PrintExtensions(layer, level);

    // 16-17: buffers and multisampling.
    gl.defaultBufferTargetIndex = (InRange(level, 2, 12) || ext({"GL_ARB_copy_buffer"})) ? kGLBufferCopyWrite : kGLBufferArray;
    gl.hasMultiSampleAutoResolve = ext({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture"});
    // Multisampling is core from ES 3.0 and desktop 3.2 on. The NV route needs the blit extension
    // as well, since multisampled contents are resolved through a blit.
    caps.hasMultiSample = InRange(level, 2, 12) ||
        ext({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture", "GL_ARB_framebuffer_object", "GL_APPLE_framebuffer_multisample"}) ||
        (ext({"GL_NV_framebuffer_multisample"}) && ext({"GL_NV_framebuffer_blit"}));
    if (caps.hasMultiSample)
    {
        // The IMG extension has its own enum for the sample limit.
        gl.maxSamples = layer.GetInteger(has("GL_IMG_multisampled_render_to_texture") ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        // A driver that claims multisampling but reports no samples is treated as having none.
        // Setting the limit to 1 also keeps the single-sample bit in the mask built below.
        if (gl.maxSamples == 0)
        {
            caps.hasMultiSample = false;
            gl.hasMultiSampleAutoResolve = false;
            gl.maxSamples = 1;
        }
    }
    else
        gl.maxSamples = 1;
    // Render targets take every power-of-two sample count up to the limit (bit n: n samples); the
    // formats a target cannot use are refused by their own support table.
    uint64_t sampleMask = 0;
    // A limit of 8 sets bits 1, 2, 4 and 8, which is 0x116, and a limit of 6 stops at 4. The bound
    // of 64 keeps the shift inside the 64-bit mask.
    for (int32_t samples = 1; samples <= gl.maxSamples && samples < 64; samples *= 2)
        sampleMask |= uint64_t(1) << samples;
    for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
        caps.msaaSampleMask[format] = caps.msaaSampleMaskSRGB[format] = sampleMask;
    for (uint64_t& mask : caps.depthMsaaSampleMask)
        mask = sampleMask;

    // 18-24: sRGB, texture features.
    gl.hasSRGBDecode = ext({"GL_EXT_texture_sRGB_decode"});
    gl.hasSRGBWriteControl = desktop || has("GL_EXT_sRGB_write_control") || has("GL_ARB_framebuffer_sRGB");
    // ES 2.0 needs the sRGB extension together with either the NV formats or an Intel GPU.
    caps.hasSRGBReadWrite = InRange(level, 2, 12) || (level == 1 && has("GL_EXT_sRGB") && (has("GL_NV_sRGB_formats") || gl.isIntel));
    gl.hasTextureViews = InRange(level, 10, 12) || ext({"GL_ARB_texture_view", "GL_OES_texture_view", "GL_EXT_texture_view"});
    gl.hasMipLodBias = desktop;
    if (level == 1)
    {
        gl.hasMipMaxLevel = ext({"GL_APPLE_texture_max_level"});
        gl.hasBaseLevel = false;
        // 2 stands for full support of sizes that aren't powers of two and 1 for the limited
        // support of plain ES 2.0. VideoCore stays at 1 even if it lists the extension. Render
        // texture and image effect support copy this value later.
        caps.npotSupport = (gl.isVideoCore || clamped) ? 1 : (has("GL_OES_texture_npot") ? 2 : 1);
    }
    else
    {
        gl.hasMipMaxLevel = true;
        gl.hasBaseLevel = true;
        caps.npotSupport = 2;
    }
    caps.supportsTextureWrapMirrorOnce = level == 11 || level == 12 ||
        ext({"GL_EXT_texture_mirror_clamp_to_edge", "GL_ARB_texture_mirror_clamp_to_edge", "GL_EXT_texture_mirror_clamp", "GL_ATI_texture_mirror_once"});
    gl.hasTextureStorage = HasTextureStorage(layer, level, clamped, gl.esMajorVersionFromString);
    gl.hasTextureStorageES2 = level == 1 ? HasTextureStorage(layer, 1, clamped, gl.esMajorVersionFromString) : false;
    caps.sparseTextures = ext({"GL_ARB_sparse_texture", "GL_EXT_sparse_texture"}) ? 1 : 0;
    gl.hasTextureBuffer = InRange(level, 10, 12) || ((level == 3 || level == 4) && ext({"GL_EXT_texture_buffer"}));
    // Matches the HD 2000, 3000 and 4000 series by prefix, for instance "Radeon HD 4850", and
    // turns swizzle off there even at levels where it is core.
    if (Contains(caps.rendererString, "Radeon HD 2") || Contains(caps.rendererString, "Radeon HD 3") || Contains(caps.rendererString, "Radeon HD 4"))
        gl.hasTextureSwizzle = false;
    else
        gl.hasTextureSwizzle = InRange(level, 2, 4) || InRange(level, 6, 12) || ext({"GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle"});

    // 25-29.
    gl.isES = !desktop;
    caps.has3DTextures = level == 1 ? has("GL_OES_texture_3D") : true;
    // Vivante GPUs get no 2D arrays even on ES 3 levels. The array slice limit and 3D render
    // textures below read this bit, so it must be settled before them.
    if (!gl.isVivante && level != 1)
        caps.shaderCaps |= kShaderRequire2DArray;
    else
        caps.shaderCaps &= ~uint32_t(kShaderRequire2DArray);
    // Core from desktop 4.0, and by extension on 3.2 and 3.3. ES levels always lose the bit, even
    // when the driver lists a cube array extension.
    if (InRange(level, 7, 12) || ((level == 5 || level == 6) && ext({"GL_ARB_texture_cube_map_array", "GL_OES_texture_cube_map_array", "GL_EXT_texture_cube_map_array"})))
        caps.shaderCaps |= kShaderRequireCubeArray;
    else
        caps.shaderCaps &= ~uint32_t(kShaderRequireCubeArray);
    gl.hasDirectStateAccess = level == 12 || ext({"GL_EXT_direct_state_access", "GL_ARB_direct_state_access"});
    caps.copyTextureSupport = (level == 4 || InRange(level, 10, 12) || ext({"GL_ARB_copy_image", "GL_OES_copy_image", "GL_EXT_copy_image"})) ? 31 : 0;
    caps.hasHalfFloatTextureFiltering = level != 1 || has("GL_OES_texture_half_float_linear") || has("GL_ARB_texture_float");
    caps.hasFloatTextureFiltering = desktop || has("GL_OES_texture_float_linear") || has("GL_ARB_texture_float");
    caps.hasDepthTextureFiltering = desktop;
    gl.hasSeamlessCubeMap = desktop || (es && HasCommandLineFlag("force-desktop-glcontext"));
    gl.hasSamplerObjects = InRange(level, 2, 4) || InRange(level, 6, 12) || ext({"GL_ARB_sampler_objects"});
    gl.hasInternalFormatQuery = InRange(level, 10, 12) || ext({"GL_ARB_internalformat_query2"});

    // 30-32: limits.
    caps.maxTexUnits = std::min<int32_t>(layer.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    gl.hasVertexTextureFetch = layer.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0 ? 1 : 0;
    caps.maxTextureSize = layer.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = layer.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // The limit is asked for only with array support; otherwise 1 stands for a plain texture.
    caps.maxTextureArraySlices = (caps.shaderCaps & kShaderRequire2DArray) ? layer.GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    // Without the extension, or when clamped, the level is 1, which also turns hasAnisoFilter off
    // on the next line.
    caps.maxAnisoLevel = ext({"GL_EXT_texture_filter_anisotropic", "WEBKIT_EXT_texture_filter_anisotropic"}) ? layer.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    gl.defaultColorFormatCode = 0;
    if (desktop && layer.GetInteger(GL_RED_BITS) == 5 && layer.GetInteger(GL_GREEN_BITS) == 6 && layer.GetInteger(GL_BLUE_BITS) == 5)
        gl.defaultColorFormatCode = 4;
    caps.has3DRenderTextures = caps.has3DTextures && (caps.shaderCaps & kShaderRequire2DArray) != 0;

    // 33-34: depth and framebuffers.
    gl.adrenoNoDepthCubeMaps = level == 1 && gl.isAdreno && !has("GL_OES_depth_texture_cube_map");
    gl.supportsDepthRenderTextures = level == 1
        ? (has("GL_OES_depth_texture") || has("GL_GOOGLE_depth_texture") || has("WEBGL_depth_texture") || has("GL_WEBGL_depth_texture") || has("GL_ARB_depth_texture"))
        : true;
    gl.hasPackedDepthStencil = InRange(level, 2, 12) || (level == 1 && (has("GL_OES_packed_depth_stencil") || has("GL_EXT_packed_depth_stencil")));
    // Needs all three conditions, so an Adreno on ES 2.0 without depth cube maps loses readable
    // depth-stencil even if it has both depth textures and packed formats.
    gl.supportsReadableDepthStencil = gl.supportsDepthRenderTextures && gl.hasPackedDepthStencil && !gl.adrenoNoDepthCubeMaps;
    gl.hasInvalidateFramebuffer = InRange(level, 2, 4) || InRange(level, 10, 12) || ext({"GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer"});
    gl.hasBlitFramebuffer = InRange(level, 2, 12) || (ext({"GL_NV_framebuffer_blit"}) && ext({"GL_NV_read_buffer"})) || ext({"GL_ARB_framebuffer_blit"});
    gl.hasSeparateReadDrawFramebuffers = gl.hasBlitFramebuffer || ext({"GL_APPLE_framebuffer_multisample"});
    gl.hasScaledBlit = ext({"GL_EXT_framebuffer_multisample_blit_scaled"});

    // 35-41.
    if (desktop)
        gl.desktopNoES2CompatOrIntelAmd = has("GL_ARB_ES2_compatibility") ? (gl.isIntel || gl.isAmd) : true;
    else
        gl.desktopNoES2CompatOrIntelAmd = false;
    gl.hasDrawBuffers = HasDrawBuffers(layer, level);
    gl.hasDepth24 = level == 1 ? has("GL_OES_depth24") : true;
    // Asked only with draw buffer support. Without it, or with a limit of 0, the code below
    // settles on one render target.
    const GLint attachments = gl.hasDrawBuffers ? layer.GetInteger(GL_MAX_COLOR_ATTACHMENTS) : 0;
    if (gl.hasDrawBuffers && attachments > 0)
    {
        // A limit of 4 adds the MRT4 bit, 8 or more adds MRT4 and MRT8, and 3 adds neither. These
        // bits are only ever added here, so the ones from the level's row stay.
        caps.maxMRTs = std::min<int32_t>(attachments, 8);
        if (caps.maxMRTs > 3)
            caps.shaderCaps |= kShaderRequireMRT4;
        if (caps.maxMRTs == 8)
            caps.shaderCaps |= kShaderRequireMRT8;
    }
    else
        caps.maxMRTs = 1;
    gl.npotRenderTextureSupport = caps.npotSupport;
    // Image effects need render textures of any size.
    caps.imageEffectsSupport = caps.npotSupport;
    gl.isOpenGLES2 = level == 1;
    gl.isDesktopGL = desktop;
    // ES levels always get true and desktop 4.1 and later get true except on Intel. Older desktop
    // levels need the compatibility extension and lose it under "force-clamped".
    if (InRange(level, 1, 4))
        gl.es2CompatNotIntel = true;
    else if (InRange(level, 8, 12))
        gl.es2CompatNotIntel = !gl.isIntel;
    else if (clamped)
        gl.es2CompatNotIntel = false;
    else
        gl.es2CompatNotIntel = has("GL_ARB_ES2_compatibility") ? !gl.isIntel : false;
    gl.resolveFramebufferTarget = uint16_t((gl.hasSeparateReadDrawFramebuffers && gl.isVivante) ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER);
    gl.hasClearDepthf = InRange(level, 1, 4) || InRange(level, 8, 12) || ext({"GL_ARB_ES2_compatibility"});
    caps.maxRenderTextureSize = layer.GetInteger(GL_MAX_RENDERBUFFER_SIZE);

    // 42-44: shadows, vertex formats, buffers.
    if (level == 1)
    {
        gl.supportsShadowMapRenderTextures = false;
        gl.supportsRawDepthSampling = gl.supportsDepthRenderTextures;
        caps.hasRawShadowDepth = gl.supportsDepthRenderTextures;
    }
    else
    {
        gl.supportsShadowMapRenderTextures = true;
        gl.supportsRawDepthSampling = true;
        caps.hasRawShadowDepth = true;
    }
    // Depth render textures are sampled as themselves, and shadow maps through comparison samplers.
    caps.hasNativeDepthTexture = gl.supportsDepthRenderTextures;
    caps.hasNativeShadowMap = gl.supportsShadowMapRenderTextures;
    // GL clips depth at -w..w and maps it to the depth range itself: projections keep their depth row.
    caps.usesMinusOneToOneClipDepth = true;
    // The device never flips its projection for a texture target (it draws into textures the way
    // it samples them, bottom row first): render textures are not rendered flipped, so a threaded
    // client in front of it keeps the same projection values as the device itself.
    caps.noRenderTextureFlip = true;
    for (int i = 0; i < kVertexFormatCount; ++i)
        caps.vertexFormatDimensionMask[i] = 15;
    // Entry 1 is the half-float format, which ES 2.0 has only through an extension; a mask of 0
    // allows no dimension at all.
    caps.vertexFormatDimensionMask[1] = (InRange(level, 2, 12) || ext({"GL_OES_vertex_half_float"})) ? 15 : 0;
    caps.has32BitIndexBuffer = InRange(level, 2, 12) || ext({"GL_OES_element_index_uint"});
    gl.skipSharedGeometryBufferCreation = true;
    gl.hasMapBuffer = desktop || ext({"GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object"});
    gl.hasMapBufferRange = InRange(level, 2, 12) || ext({"GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range"});
    gl.hasCopyBuffer = InRange(level, 2, 12) || ext({"GL_ARB_copy_buffer"});
    gl.hasVertexArrayObject = InRange(level, 3, 12) || has("GL_ARB_vertex_array_object") || has("GL_OES_vertex_array_object");
    gl.hasMapBufferRangeForUpload = gl.hasMapBufferRange;

    // 45-49.
    caps.activeTier = desktop ? 2 : (InRange(level, 2, 4) ? 1 : (gl.isOldMobileGpu ? 0 : 1));
    gl.hasES3Compatibility = desktop && has("GL_ARB_ES3_compatibility");
    gl.hasES31Compatibility = desktop && has("GL_ARB_ES3_1_compatibility");
    if (level == 1)
    {
        // Fragment highp is optional in ES 2.0, and a driver without it reports zeros for range
        // and precision. If the entry point is missing the zeros set here remain, so the result is
        // false as well.
        GLint range[2] = {0, 0};
        GLint precision = 0;
        if (layer.gl.glGetShaderPrecisionFormat != nullptr)
            layer.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gl.hasHighpFragmentES2 = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    else
        gl.hasHighpFragmentES2 = true;
    gl.isOpenGLES = InRange(level, 1, 4);
    gl.hasShaderTextureLod = level == 1 ? has("GL_EXT_shader_texture_lod") : true;
    gl.isES3OrDesktop = InRange(level, 2, 12);
    // Other levels and clamped runs leave both multiview fields as they came in. The array render
    // texture line after this block reads one of them, so it has to stay below.
    if (InRange(level, 2, 4) && !clamped)
    {
        gl.hasMultiview = has("GL_OVR_multiview");
        gl.hasMultiviewMultisampledRenderToTexture = has("GL_OVR_multiview_multisampled_render_to_texture");
    }
    gl.hasMultisampled2DArrayRenderTextures = InRange(level, 4, 12) || gl.hasMultiviewMultisampledRenderToTexture;
    gl.isVivanteDriver = gl.isVivante;

    // 50: program kinds.
    gl.gpuProgramKindCount = 0;
    // Appends, so the order of the calls is the order in the list. ES level 4 gives 4, 3, 2,
    // desktop 4.5 gives 6, 7, 8, and desktop 3.2 gives 6 alone.
    auto addKind = [&](int32_t kind) { gl.gpuProgramKinds[gl.gpuProgramKindCount++] = kind; };
    if (level == 1)
        addKind(5);
    else if (InRange(level, 2, 4))
    {
        addKind(4);
        if (level >= 3)
            addKind(3);
        if (level == 4)
            addKind(2);
    }
    else if (desktop)
    {
        addKind(6);
        if (level >= 8)
            addKind(7);
        if (level >= 10)
            addKind(8);
    }

    // 51-61.
    const bool allowExtensionStages = !clamped || level == 4;
    // Geometry shaders are core on all desktop levels here. On ES they need an extension, and
    // clamping hides it except on level 4, whose extension pack includes these stages.
    if (desktop || (es && allowExtensionStages && (has("GL_ARB_geometry_shader4") || has("GL_OES_geometry_shader") || has("GL_EXT_geometry_shader"))))
        caps.shaderCaps |= kShaderRequireGeometry;
    else
        caps.shaderCaps &= ~uint32_t(kShaderRequireGeometry);
    gl.hasProgramPointSize = desktop;
    // Core from desktop 4.0. Below that the extensions decide under the same clamp rule as
    // geometry, and both tessellation bits are set or cleared together.
    if (InRange(level, 7, 12) || (allowExtensionStages && (has("GL_ARB_tessellation_shader") || has("GL_OES_tessellation_shader") || has("GL_EXT_tessellation_shader"))))
        caps.shaderCaps |= kShaderRequireTessHW | kShaderRequireTessellation;
    else
        caps.shaderCaps &= ~uint32_t(kShaderRequireTessHW | kShaderRequireTessellation);
    if (level == 1)
        gl.maxTransformFeedbackBuffers = 0;
    else if (InRange(level, 7, 12))
        gl.maxTransformFeedbackBuffers = std::min<int32_t>(layer.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
    else
        gl.maxTransformFeedbackBuffers = 1;
    caps.hasGPUSkinning = false;
    caps.hasComputeSkinning = false;
    gl.uniformAlignment = 64;
    // ES 2.0 reports its limit in four-component vectors and the other levels in single
    // components. Multiplying by 4 gives one unit: 128 vectors become 512 components.
    gl.maxUniformComponents = level == 1 ? layer.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : layer.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    if (InRange(level, 2, 12) || ext({"GL_ARB_uniform_buffer_object"}))
    {
        gl.hasUniformBuffers = true;
        gl.maxUniformBlockSize = layer.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        gl.maxUniformBufferBindings = std::min<int32_t>(layer.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    else
        gl.hasUniformBuffers = false;
    // Must follow the uniform buffer block. Without uniform buffers it copies the block size the
    // record came in with.
    gl.maxConstantBufferSize = gl.maxUniformBlockSize;
    // Instancing also needs uniform buffers, so hasUniformBuffers has to be settled first. An ES
    // 2.0 driver with an instancing extension but no uniform buffers doesn't get the bit.
    if ((InRange(level, 2, 12) || ext({"GL_NV_draw_instanced", "GL_EXT_draw_instanced", "GL_ARB_draw_instanced", "ANGLE_instanced_arrays"})) && gl.hasUniformBuffers)
        caps.shaderCaps |= kShaderRequireInstancing;
    else
        caps.shaderCaps &= ~uint32_t(kShaderRequireInstancing);
    gl.maxVertexAttributes = std::min<int32_t>(layer.GetInteger(GL_MAX_VERTEX_ATTRIBS), kGLMaxVertexAttributes);
    gl.useRealBufferTargets = gl.isMali;
    // The level alone isn't enough: all three entry points must have been loaded, because a fence
    // has to be created, waited on and deleted.
    gl.hasFenceSync = InRange(level, 2, 12) && layer.gl.glFenceSync != nullptr && layer.gl.glClientWaitSync != nullptr &&
        layer.gl.glDeleteSync != nullptr;
    // Scripts' GPU fences are sync objects.
    caps.supportsGPUFence = gl.hasFenceSync;
    gl.useExplicitMappedFlush = gl.hasMapBufferRange && layer.gl.glFlushMappedBufferRange != nullptr;
    gl.minPooledBufferSize = 64;
    gl.hasIndependentBlend = InRange(level, 7, 12) || ((level == 5 || level == 6) && has("GL_ARB_draw_buffers_blend"));
    gl.hasBlendMinMax = level == 1 ? has("GL_EXT_blend_minmax") : true;
    gl.hasBlendAdvanced = allowExtensionStages && (has("GL_KHR_blend_equation_advanced") || has("GL_NV_blend_equation_advanced"));
    // Stricter than the line above: clamping turns the coherent variant off on level 4 too, where
    // the plain variant is still allowed.
    gl.hasBlendAdvancedCoherent = !clamped && (has("GL_KHR_blend_equation_advanced_coherent") || has("GL_NV_blend_equation_advanced_coherent"));
    gl.hasPolygonMode = desktop;
    // On these GPU families the disjoint timer query is ignored even when listed. hasTimerQuery
    // can still become true there through the level or the other timer extensions.
    const bool disjointAllowed = !(gl.isNvidia || gl.isTegra || gl.isAdreno || clamped);
    gl.hasDisjointTimerQuery = disjointAllowed && has("GL_EXT_disjoint_timer_query");
    caps.hasTimerQuery = InRange(level, 6, 12) || ext({"GL_ARB_timer_query", "GL_NV_timer_query"}) || gl.hasDisjointTimerQuery;
    gl.hasClipDistance = desktop || ext({"GL_EXT_clip_cull_distance"});
    gl.hasDepthClamp = desktop || ext({"GL_ARB_depth_clamp"});
    gl.isES31OrDesktop = InRange(level, 3, 12);
    caps.supportsMultisampledTextures = InRange(level, 3, 12);
    // Narrower than supportsMultisampledTextures: desktop levels 5 to 9 are left out here but
    // count there.
    gl.hasMultisampleTextures = level == 3 || level == 4 || InRange(level, 10, 12);

    // 62: the per-format usage masks follow from the settled record.
    FillGLFormatUsage(caps, layer);
}
