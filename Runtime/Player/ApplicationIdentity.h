// What the platform tells scripts about the installed game (install mode, sandbox, installer,
// identifier, version) and the digests over OpenSSL that name cache entries and the device.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct ApplicationPlatformInfo
{
    EngineString first;
    EngineString second;
    EngineString third;
    int32_t firstWord = 0;
    int32_t secondWord = 0;
};

// Created and destroyed by the runtime initialise and cleanup callbacks; null outside them.
ApplicationPlatformInfo* GetApplicationPlatformInfo();

// The Linux answers; the record is not read.
int32_t GetInstallMode(ApplicationPlatformInfo* info);
int32_t GetSandboxType(ApplicationPlatformInfo* info);
EngineString GetInstallerName(ApplicationPlatformInfo* info);
EngineString GetApplicationIdentifier(ApplicationPlatformInfo* info);
// The player settings' "bundleVersion" with its own memory label; empty without settings.
EngineString GetApplicationVersion(ApplicationPlatformInfo* info);

// 40 lower-case hexadecimal characters.
EngineString ComputeSHA1Hex(const void* data, int length);
// Both return 1.
int ComputeSHA1(const void* data, int length, unsigned char* out20);
int ComputeMD5(const void* data, int length, unsigned char* out16);
