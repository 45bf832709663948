// The build's identity: branch, version, changeset and build time, as static texts and numbers.
#pragma once

#include <cstdint>

const char* GetBranchName();
// "2017.4.2f2 (<changeset>)": printed once when the engine initialises.
const char* GetFullVersionString();
// "2017.4.2f2_<changeset>".
const char* GetFullVersionTag();
// Seconds since 1970-01-01 00:00 UTC.
uint64_t GetBuildTime();
// The first six changeset digits read as one hexadecimal number.
int GetBuildRevisionNumber();
