// The block decoders against an independent decoder: Mesa's llvmpipe decompresses the same blocks
// uploaded as compressed textures, read back with glGetTexImage. The window system comes from SDL
// (offscreen EGL by default, the X server when ctest runs this suite under xvfb-run); a format
// whose extension the driver lacks is skipped with a message, a missing context fails.
#include "Runtime/Images/BC6HBC7Decoding.h"
#include "Runtime/Images/BlockModeTables.h"
#include "Runtime/Images/BlockTestSupport.h"
#include "Runtime/Images/ImageDecompression.h"
#include "Runtime/Math/ColorConversions.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Compares the engine's block decoders with the OpenGL driver's on the same generated blocks. The
// fixture opens one hidden window and context for the suite, loads the GL functions through SDL
// and records the version and extensions, which the tests consult to decide whether to skip. Each
// test makes blocks with RandomBlocks, adjusts them to reach the wanted modes, and has both sides
// decode them. Byte formats are compared through ExpectWithin with a tolerance per format; BC6H is
// compared half by half. DriverDecode needs the context current, so it works only after suite
// setup has succeeded.
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLenum;
typedef unsigned char GLubyte;

const GLenum kTexture2D = 0x0DE1, kPackAlignment = 0x0D05, kUnpackAlignment = 0x0CF5, kExtensions = 0x1F03,
             kNumExtensions = 0x821D, kMajorVersion = 0x821B, kMinorVersion = 0x821C, kRed = 0x1903, kRG = 0x8227,
             kRGB = 0x1907, kRGBA = 0x1908, kUnsignedByte = 0x1401, kHalfFloat = 0x140B, kNoError = 0;
const GLenum kRGBADXT1 = 0x83F1, kRGBADXT3 = 0x83F2, kRGBADXT5 = 0x83F3, kRedRGTC1 = 0x8DBB, kRGRGTC2 = 0x8DBD,
             kRGBABPTC = 0x8E8C, kRGBSignedBPTCFloat = 0x8E8E, kRGBUnsignedBPTCFloat = 0x8E8F;

// Filled by name at run time. The cast in Load hides a wrong signature from the compiler, so each
// member must match the GL prototype exactly.
struct GLFunctions
{
    void (*genTextures)(GLsizei, GLuint*);
    void (*deleteTextures)(GLsizei, const GLuint*);
    void (*bindTexture)(GLenum, GLuint);
    void (*compressedTexImage2D)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*);
    void (*getTexImage)(GLenum, GLint, GLenum, GLenum, void*);
    void (*pixelStorei)(GLenum, GLint);
    void (*getIntegerv)(GLenum, GLint*);
    const GLubyte* (*getStringi)(GLenum, GLuint);
    GLenum (*getError)();
};

template<typename T>
bool Load(T& function, const char* name)
{
    function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return function != nullptr;
}

// One window and context for the whole suite: the X11 driver of SDL does not come back after
// several quit and init rounds in one process.
class BlockDecoderOracle : public testing::Test
{
protected:
    // Setup stores its failure in s_Failure and returns, and SetUp then reports it for each test.
    // An early return leaves whatever was already created to TearDownTestSuite.
    static void SetUpTestSuite()
    {
        // The environment variable takes precedence, so a run under an X server can choose its own
        // driver.
        if (std::getenv("SDL_VIDEODRIVER") == nullptr)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
        {
            s_Failure = std::string("no window system: ") + SDL_GetError();
            return;
        }
        // Set only once SDL_Init has succeeded, so that teardown calls SDL_Quit only for a
        // successful start.
        s_Started = true;
        // SDL reads these attributes when it creates the window and context, so they must be set
        // first.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        s_Window = SDL_CreateWindow("blocks", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        s_Context = s_Window != nullptr ? SDL_GL_CreateContext(s_Window) : nullptr;
        if (s_Context == nullptr)
        {
            s_Failure = std::string("no OpenGL core context: ") + SDL_GetError();
            return;
        }
        // Entry points are looked up after the context exists and is current, because on some
        // platforms the lookup depends on it. The chain stops at the first missing function.
        const bool loaded = Load(gl.genTextures, "glGenTextures") && Load(gl.deleteTextures, "glDeleteTextures") &&
            Load(gl.bindTexture, "glBindTexture") && Load(gl.compressedTexImage2D, "glCompressedTexImage2D") &&
            Load(gl.getTexImage, "glGetTexImage") && Load(gl.pixelStorei, "glPixelStorei") &&
            Load(gl.getIntegerv, "glGetIntegerv") && Load(gl.getStringi, "glGetStringi") && Load(gl.getError, "glGetError");
        if (!loaded)
        {
            s_Failure = "the driver lacks a core entry point";
            return;
        }
        GLint major = 0, minor = 0, count = 0;
        gl.getIntegerv(kMajorVersion, &major);
        gl.getIntegerv(kMinorVersion, &minor);
        // Major and minor fold into one number, so 3.3 becomes 33 and the tests can compare with
        // 42 for version 4.2.
        s_Version = major * 10 + minor;
        gl.getIntegerv(kNumExtensions, &count);
        // A core profile has no single extension string to query; the names have to be fetched one
        // by one.
        for (GLint i = 0; i < count; ++i)
        {
            const GLubyte* name = gl.getStringi(kExtensions, GLuint(i));
            if (name != nullptr)
                s_Extensions.push_back(reinterpret_cast<const char*>(name));
        }
        // Packed rows let DriverDecode size its buffer as texels times bytes per texel, and let
        // the comparisons index it without row padding.
        gl.pixelStorei(kPackAlignment, 1);
        gl.pixelStorei(kUnpackAlignment, 1);
    }
    static void TearDownTestSuite()
    {
        // The context goes before its window, and both before SDL_Quit. The null checks cover a
        // setup that stopped partway.
        if (s_Context != nullptr)
            SDL_GL_DeleteContext(s_Context);
        if (s_Window != nullptr)
            SDL_DestroyWindow(s_Window);
        if (s_Started)
            SDL_Quit();
        s_Context = nullptr;
        s_Window = nullptr;
        s_Started = false;
        s_Extensions.clear();
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test calls through
        // function pointers that were never loaded.
        ASSERT_TRUE(s_Failure.empty()) << s_Failure;
    }

    static bool HasExtension(const char* name)
    {
        for (const std::string& extension : s_Extensions)
        {
            // Names are compared whole, so an extension whose name merely begins with the wanted
            // one does not count.
            if (extension == name)
                return true;
        }
        return false;
    }
    // The driver's own decoding of a block image, read back in the given layout.
    std::vector<uint8_t> DriverDecode(GLenum internalFormat, int blocksX, int blocksY, const std::vector<uint8_t>& blocks,
        GLenum format, GLenum type, int texelBytes)
    {
        GLuint texture = 0;
        gl.genTextures(1, &texture);
        gl.bindTexture(kTexture2D, texture);
        // Width and height are given in texels, four per block each way, while the size argument
        // is the byte count of the compressed data.
        gl.compressedTexImage2D(kTexture2D, 0, internalFormat, blocksX * 4, blocksY * 4, 0, GLsizei(blocks.size()), blocks.data());
        // A block covers 16 texels, so 16 x 8 blocks at 4 bytes per texel need 8192 bytes. The
        // fill makes texels the driver never wrote stand out.
        std::vector<uint8_t> pixels(size_t(blocksX) * blocksY * 16 * texelBytes, 0xCD);
        gl.getTexImage(kTexture2D, 0, format, type, pixels.data());
        // GL keeps an error until it is queried, so one check covers both the upload and the
        // readback. It is a non-fatal check, so the texture is still deleted.
        EXPECT_EQ(kNoError, gl.getError()) << std::hex << internalFormat;
        gl.deleteTextures(1, &texture);
        return pixels;
    }

    // Static because the suite shares one context while gtest builds a new fixture object for each
    // test.
    static inline GLFunctions gl = {};
    static inline int s_Version = 0;
    static inline std::vector<std::string> s_Extensions;
    static inline std::string s_Failure;
    static inline bool s_Started = false;
    static inline SDL_Window* s_Window = nullptr;
    static inline SDL_GLContext s_Context = nullptr;
};

// The 128 blocks are enough for every 6-bit partition number to appear twice and every 5-bit one
// four times. The image is 64 x 32 texels.
constexpr int kBlocksX = 16;
constexpr int kBlocksY = 8;
constexpr int kWidth = kBlocksX * 4;
constexpr int kBlockCount = kBlocksX * kBlocksY;

// Random blocks, a few of them rewritten to reach the rarer cases: equal colour words, both
// orderings of the endpoint words and of the alpha endpoints.
std::vector<uint8_t> RandomBlocks(int blockBytes, uint32_t seed)
{
    std::vector<uint8_t> blocks(size_t(kBlockCount) * blockBytes);
    BlockByteGenerator generator(seed);
    generator.Fill(blocks.data(), int(blocks.size()));
    for (int i = 0; i < 8; ++i)
    {
        // The offset is 0 for 8-byte blocks and 8 for 16-byte ones, where it reaches the colour
        // half of DXT3 and DXT5. Only the first eight blocks are touched.
        uint8_t* block = blocks.data() + size_t(i) * blockBytes + (blockBytes - 8);
        block[2] = block[0];
        block[3] = block[1]; // colour words equal (DXT), alpha endpoints equal (BC4)
    }
    return blocks;
}

void ExpectWithin(const std::vector<uint8_t>& ours, int ourStride, const std::vector<uint8_t>& driver, int driverStride,
    int channels, int tolerance, const char* what)
{
    int failures = 0;
    // The limit keeps a broken decoder from flooding the log. It is tested between texels, so the
    // last texel reported may take the count past 8.
    for (int texel = 0; texel < kBlockCount * 16 && failures < 8; ++texel)
    {
        for (int c = 0; c < channels; ++c)
        {
            // Widening to int first lets the difference go negative. Separate strides allow
            // four-channel output to be compared with a one- or two-channel readback.
            const int a = ours[size_t(texel) * ourStride + c];
            const int b = driver[size_t(texel) * driverStride + c];
            if (std::abs(a - b) > tolerance)
            {
                ADD_FAILURE() << what << ": texel (" << texel % kWidth << ", " << texel / kWidth << ") channel " << c
                              << ": ours " << a << ", driver " << b;
                ++failures;
            }
        }
    }
}

TEST_F(BlockDecoderOracle, DXTFamilyWithinOne)
{
    if (!HasExtension("GL_EXT_texture_compression_s3tc"))
        GTEST_SKIP() << "the driver lacks GL_EXT_texture_compression_s3tc: the DXT oracle is skipped";
    struct Case
    {
        TextureFormat format;
        GLenum internalFormat;
        int blockBytes;
        const char* name;
    };
    const Case cases[] = {{TextureFormat::kDXT1, kRGBADXT1, 8, "DXT1"}, {TextureFormat::kDXT3, kRGBADXT3, 16, "DXT3"},
        {TextureFormat::kDXT5, kRGBADXT5, 16, "DXT5"}};
    for (const Case& c : cases)
    {
        // The format enters the seed, so DXT3 and DXT5 do not share block data although their
        // blocks have the same size.
        std::vector<uint8_t> blocks = RandomBlocks(c.blockBytes, 0x1234u + uint32_t(c.blockBytes) + uint32_t(c.format));
        if (c.blockBytes == 16)
        {
            // The engine decodes the colour half of DXT3 and DXT5 with the three-colour rule when
            // c0 <= c1 (the hand-built tests check it); GL always takes four colours there, so the
            // oracle compares blocks whose first colour word is the larger.
            for (int i = 0; i < kBlockCount; ++i)
            {
                uint8_t* color = blocks.data() + size_t(i) * 16 + 8;
                // The colour words are little-endian 5:6:5 values, and their order as 16-bit
                // integers is what selects the colour rule.
                const uint16_t c0 = uint16_t(color[0] | (color[1] << 8));
                const uint16_t c1 = uint16_t(color[2] | (color[3] << 8));
                if (c0 <= c1)
                {
                    // Swapping cannot separate equal words, so the lowest bit is set in one and
                    // cleared in the other: 0x1234 twice becomes 0x1235 and 0x1234. RandomBlocks
                    // makes such pairs in the first eight blocks. DXT1 skips this step and keeps
                    // both orderings.
                    const uint16_t larger = c1 == c0 ? uint16_t(c0 | 1) : c1;
                    const uint16_t smaller = c1 == c0 ? uint16_t(c0 & ~1) : c0;
                    color[0] = uint8_t(larger);
                    color[1] = uint8_t(larger >> 8);
                    color[2] = uint8_t(smaller);
                    color[3] = uint8_t(smaller >> 8);
                }
            }
        }
        std::vector<uint8_t> ours(size_t(kBlockCount) * 64);
        ASSERT_TRUE(DecodeCompressedImage(c.format, TextureFormat::kRGBA32, kWidth, kBlocksY * 4, blocks.data(), kWidth, kBlocksY * 4, ours.data()));
        const std::vector<uint8_t> driver = DriverDecode(c.internalFormat, kBlocksX, kBlocksY, blocks, kRGBA, kUnsignedByte, 4);
        // One step of tolerance allows for different rounding of the interpolated colours. Alpha
        // is compared too, which covers DXT1's transparent texels.
        ExpectWithin(ours, 4, driver, 4, 4, 1, c.name);
    }
}

TEST_F(BlockDecoderOracle, BC4BC5WithinOne)
{
    // RGTC is part of core OpenGL from 3.0, so a new enough version counts even if neither
    // extension is listed.
    if (!HasExtension("GL_ARB_texture_compression_rgtc") && !HasExtension("GL_EXT_texture_compression_rgtc") && s_Version < 30)
        GTEST_SKIP() << "the driver lacks RGTC compression: the BC4/BC5 oracle is skipped";
    const std::vector<uint8_t> bc4 = RandomBlocks(8, 0xBC4u);
    std::vector<uint8_t> ours(size_t(kBlockCount) * 64);
    ASSERT_TRUE(DecodeCompressedImage(TextureFormat::kBC4, TextureFormat::kRGBA32, kWidth, kBlocksY * 4, bc4.data(), kWidth, kBlocksY * 4, ours.data()));
    // The driver returns one byte per texel, so only red is compared, at stride 4 on our side and
    // 1 on the driver's.
    ExpectWithin(ours, 4, DriverDecode(kRedRGTC1, kBlocksX, kBlocksY, bc4, kRed, kUnsignedByte, 1), 1, 1, 1, "BC4");

    const std::vector<uint8_t> bc5 = RandomBlocks(16, 0xBC5u);
    ASSERT_TRUE(DecodeCompressedImage(TextureFormat::kBC5, TextureFormat::kRGBA32, kWidth, kBlocksY * 4, bc5.data(), kWidth, kBlocksY * 4, ours.data()));
    // llvmpipe's two-channel path rounds some six-value interpolants of the red half down by 2
    // (201 for 39 x 1/5 + 241 x 4/5 = 200.6 comes back as 199); the exact rule is checked by hand.
    ExpectWithin(ours, 4, DriverDecode(kRGRGTC2, kBlocksX, kBlocksY, bc5, kRG, kUnsignedByte, 2), 2, 2, 2, "BC5");
}

// Overwrites count bits at position (lowest first).
void PutBitsAt(uint8_t* block, int position, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const int bit = position + i;
        // Clears the bit before setting it, so the random data underneath does not show through.
        // Five bits at position 77 cover bits 5 to 7 of byte 9 and bits 0 and 1 of byte 10. A
        // count of 0 changes nothing.
        block[bit >> 3] = uint8_t((block[bit >> 3] & ~(1u << (bit & 7))) | (((value >> i) & 1u) << (bit & 7)));
    }
}

TEST_F(BlockDecoderOracle, BC7EveryModeExactly)
{
    if (!HasExtension("GL_ARB_texture_compression_bptc") && s_Version < 42)
        GTEST_SKIP() << "the driver lacks BPTC compression: the BC7 oracle is skipped";
    for (int mode = 0; mode < kBC7ModeCount; ++mode)
    {
        std::vector<uint8_t> blocks = RandomBlocks(16, 0xBC70u + uint32_t(mode));
        for (int i = 0; i < kBlockCount; ++i)
        {
            uint8_t* block = blocks.data() + size_t(i) * 16;
            // Writes the mode as zeros followed by a one; mode 3 puts 8 into four bits. Random low
            // bits alone would rarely reach the higher modes.
            PutBitsAt(block, 0, 1u << mode, mode + 1);
            // Every partition of the mode at least once.
            PutBitsAt(block, mode + 1, uint32_t(i), BC7ModeTable[mode].partitionBits);
        }
        std::vector<uint8_t> ours(size_t(kBlockCount) * 64);
        ASSERT_TRUE(DecodeCompressedImage(TextureFormat::kBC7, TextureFormat::kRGBA32, kWidth, kBlocksY * 4, blocks.data(), kWidth, kBlocksY * 4, ours.data()));
        const std::vector<uint8_t> driver = DriverDecode(kRGBABPTC, kBlocksX, kBlocksY, blocks, kRGBA, kUnsignedByte, 4);
        const std::string name = "BC7 mode " + std::to_string(mode);
        // BC7 decoding is defined in exact integer steps, so no tolerance is given.
        ExpectWithin(ours, 4, driver, 4, 4, 0, name.c_str());
    }
}

TEST_F(BlockDecoderOracle, BC6HEveryModeExactHalves)
{
    if (!HasExtension("GL_ARB_texture_compression_bptc") && s_Version < 42)
        GTEST_SKIP() << "the driver lacks BPTC compression: the BC6H oracle is skipped";
    for (int signedness = 0; signedness < 2; ++signedness)
    {
        for (int m = 0; m < kBC6HModeCount; ++m)
        {
            const BC6HModeInfo& mode = BC6HModeTable[m];
            std::vector<uint8_t> blocks = RandomBlocks(16, 0xBC60u + uint32_t(m) + 100u * uint32_t(signedness));
            for (int i = 0; i < kBlockCount; ++i)
            {
                uint8_t* block = blocks.data() + size_t(i) * 16;
                // The mode number is written with its own width; using five bits for modes 0 and 1
                // would overwrite three endpoint bits with zeros.
                PutBitsAt(block, 0, mode.modeNumber, mode.modeNumber < 2 ? 2 : 5);
                // Two-region modes keep the partition in bits 77 to 81, just before the indices.
                // In one-region modes those bits already belong to indices, so they are left
                // random.
                if (mode.twoRegions)
                    PutBitsAt(block, 77, uint32_t(i), 5);
            }
            // Three halves per texel make 6 bytes. Alpha is not requested, as the format stores
            // none.
            const std::vector<uint8_t> driverBytes = DriverDecode(signedness != 0 ? kRGBSignedBPTCFloat : kRGBUnsignedBPTCFloat,
                kBlocksX, kBlocksY, blocks, kRGB, kHalfFloat, 6);
            int failures = 0;
            // The count starts again for each mode and signedness, so one broken mode does not
            // hide another. It is tested between blocks, so a failing block is still reported in
            // full.
            for (int i = 0; i < kBlockCount && failures < 8; ++i)
            {
                ColorRGBAf texels[16];
                if (signedness != 0)
                    DecodeBC6HBlockSigned(texels, blocks.data() + size_t(i) * 16);
                else
                    DecodeBC6HBlock(texels, blocks.data() + size_t(i) * 16);
                for (int t = 0; t < 16; ++t)
                {
                    // The driver returns whole image rows, while our decoder returns one block at
                    // a time. Texel 6 of block 17 is at x = 4 + 2 = 6 and y = 4 + 1 = 5, so its
                    // red half starts at byte (5 x 64 + 6) x 6 = 1956.
                    const int x = (i % kBlocksX) * 4 + t % 4;
                    const int y = (i / kBlocksX) * 4 + t / 4;
                    for (int c = 0; c < 3; ++c)
                    {
                        uint16_t half;
                        std::memcpy(&half, driverBytes.data() + (size_t(y) * kWidth + x) * 6 + c * 2, 2);
                        // Every half converts to float exactly, so this equality is as strict as
                        // comparing the bits, except that zeros of either sign match.
                        if (HalfToFloat(half) != texels[t][c])
                        {
                            ADD_FAILURE() << (signedness != 0 ? "signed" : "unsigned") << " BC6H mode " << int(mode.modeNumber)
                                          << " block " << i << " texel " << t << " channel " << c << ": ours "
                                          << texels[t][c] << ", driver " << HalfToFloat(half) << " (0x" << std::hex << half << std::dec << ")";
                            ++failures;
                        }
                    }
                }
            }
        }
    }
}
}
