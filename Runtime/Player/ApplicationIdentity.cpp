// Application facts of the Linux player and the MD5 and SHA-1 digests through OpenSSL's EVP
// interface.
#include "Runtime/Player/ApplicationIdentity.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/HexUtility.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <openssl/evp.h>

// Keeps one platform record between a paired create and destroy callback, answers questions about
// the running game, and hashes byte buffers. The answers accept the record but ignore it: four are
// constants, and the version is read from the player settings at each call. The three public
// digest functions share one helper and differ in the algorithm and in whether raw bytes or text
// come back.
static ApplicationPlatformInfo* s_ApplicationPlatformInfo = nullptr;

static void CreateApplicationPlatformInfo(void*)
{
    if (s_ApplicationPlatformInfo == nullptr)
        s_ApplicationPlatformInfo = new (KAVRI_MALLOC_ALIGNED(kMemManager, sizeof(ApplicationPlatformInfo), 16)) ApplicationPlatformInfo();
}

static void DestroyApplicationPlatformInfo(void*)
{
    if (s_ApplicationPlatformInfo == nullptr)
        return;
    // The record was built by placement new in memory taken under kMemManager, so its destructor
    // has to be run by hand before that memory is freed under the same label.
    s_ApplicationPlatformInfo->~ApplicationPlatformInfo();
    KAVRI_FREE(kMemManager, s_ApplicationPlatformInfo);
    // With the pointer null again, a second cleanup returns early and a later initialise builds a
    // fresh record.
    s_ApplicationPlatformInfo = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_ApplicationPlatformInfoRegistration(
    CreateApplicationPlatformInfo, DestroyApplicationPlatformInfo);

ApplicationPlatformInfo* GetApplicationPlatformInfo()
{
    return s_ApplicationPlatformInfo;
}

int32_t GetInstallMode(ApplicationPlatformInfo*)
{
    return 0;
}

int32_t GetSandboxType(ApplicationPlatformInfo*)
{
    return 0;
}

EngineString GetInstallerName(ApplicationPlatformInfo*)
{
    return EngineString();
}

EngineString GetApplicationIdentifier(ApplicationPlatformInfo*)
{
    return EngineString();
}

EngineString GetApplicationVersion(ApplicationPlatformInfo*)
{
    PlayerSettings* settings = GetPlayerSettingsIfPresent();
    if (settings == nullptr)
        return EngineString();
    return EngineString(settings->bundleVersion, settings->bundleVersion.GetLabel());
}

// ---------------------------------------------------------------------------------------------
// Digests

static void ComputeDigest(const EVP_MD* algorithm, const void* data, int length, unsigned char* out)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, algorithm, nullptr);
    // For a length of zero or less the update is skipped and data is not touched, so it may be
    // null; the result is then the digest of an empty message.
    if (length > 0)
        EVP_DigestUpdate(context, data, static_cast<size_t>(length));
    EVP_DigestFinal_ex(context, out, nullptr);
    EVP_MD_CTX_free(context);
}

EngineString ComputeSHA1Hex(const void* data, int length)
{
    unsigned char digest[20];
    ComputeDigest(EVP_sha1(), data, length, digest);
    return Digest20ToString(digest);
}

int ComputeSHA1(const void* data, int length, unsigned char* out20)
{
    ComputeDigest(EVP_sha1(), data, length, out20);
    return 1;
}

int ComputeMD5(const void* data, int length, unsigned char* out16)
{
    ComputeDigest(EVP_md5(), data, length, out16);
    return 1;
}
