// Tests of the application facts and of the MD5 and SHA-1 digests against published answers.
#include "Runtime/Player/ApplicationIdentity.h"

#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/SettingsTestSupport.h"
#include "Runtime/Utilities/HexUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Checks the digests against fixed answers, and the application facts with and without player
// settings. Both digest tests walk a table of inputs and compare hexadecimal text, converting the
// raw bytes first where a function returns those. The version test puts a settings object from its
// own stack into the global manager table, so it has to take it out again before it returns.
std::string Repeat(char c, size_t count)
{
    return std::string(count, c);
}

// FIPS 180 and RFC 3174 examples.
struct DigestCase { std::string input; const char* expected; };
}

TEST(ApplicationIdentity, SHA1MatchesPublishedAnswers)
{
    // The lengths matter: the third input has 56 bytes, and with one padding byte and the
    // eight-byte length field it needs 65, one more than a 64-byte block, so the padding spills
    // into a second block.
    const DigestCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {Repeat('a', 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    };
    for (const DigestCase& c : cases)
    {
        EngineString hex = ComputeSHA1Hex(c.input.data(), static_cast<int>(c.input.size()));
        EXPECT_EQ(c.expected, hex) << c.input.substr(0, 16);
        EXPECT_EQ(40u, hex.size());

        // The raw variant must give the same digest as the text one for the same input.
        unsigned char digest[20];
        EXPECT_EQ(1, ComputeSHA1(c.input.data(), static_cast<int>(c.input.size()), digest));
        EXPECT_EQ(c.expected, Digest20ToString(digest));
    }
}

TEST(ApplicationIdentity, MD5MatchesPublishedAnswers)
{
    // RFC 1321 test suite.
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const DigestCase& c : cases)
    {
        unsigned char digest[16];
        EXPECT_EQ(1, ComputeMD5(c.input.data(), static_cast<int>(c.input.size()), digest));
        EXPECT_EQ(c.expected, MD5ToString(digest)) << c.input;
    }
}

TEST(ApplicationIdentity, DigestOfNoBytesAcceptsANullPointer)
{
    // A length of zero must keep the pointer from being read, and the answer must equal the one
    // for "" in the tables above.
    EXPECT_EQ(EngineString("da39a3ee5e6b4b0d3255bfef95601890afd80709"), ComputeSHA1Hex(nullptr, 0));
    unsigned char digest[16];
    ComputeMD5(nullptr, 0, digest);
    EXPECT_EQ(EngineString("d41d8cd98f00b204e9800998ecf8427e"), MD5ToString(digest));
}

TEST(ApplicationIdentity, LinuxAnswersAreFixed)
{
    // Passing null shows that the answers do not depend on the record.
    EXPECT_EQ(0, GetInstallMode(nullptr));
    EXPECT_EQ(0, GetSandboxType(nullptr));
    EXPECT_TRUE(GetInstallerName(nullptr).empty());
    EXPECT_TRUE(GetApplicationIdentifier(nullptr).empty());
}

TEST(ApplicationIdentity, VersionIsACopyOfTheBundleVersion)
{
    // This has to hold first: a settings manager left in the table would make the empty answer
    // below meaningless.
    ASSERT_EQ(nullptr, GetPlayerSettingsIfPresent());
    EXPECT_TRUE(GetApplicationVersion(nullptr).empty());

    EnsureEngineClassesRegistered();
    PlayerSettings settings(kMemDefault);
    SetManagerByIndex(kManagerPlayerSettings, &settings);
    settings.bundleVersion = "";
    EngineString empty = GetApplicationVersion(nullptr);
    settings.bundleVersion.clear();
    // The label is set to one that differs from the label the settings object was built with, so
    // the last check can tell a carried label from a default one.
    settings.bundleVersion.SetLabel(kMemManager);
    settings.bundleVersion = "1.2.3";
    EngineString version = GetApplicationVersion(nullptr);
    SetManagerByIndex(kManagerPlayerSettings, nullptr);

    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(EngineString("1.2.3"), version);
    EXPECT_TRUE(kMemManager == version.GetLabel());
}
