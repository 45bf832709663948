// A handful of representative serialized files (every format version, both byte orders, with and
// without type trees, external references, a streamed resource file) for seed corpora and round trips.
#pragma once

#include "Tools/DataWriter/SerializedFileWriter.h"

#include <string>
#include <vector>

struct SampleFile
{
    std::string name; // file name, unique among the samples
    SerializedFileModel model;
};

// Local ids, script reference and external paths the samples share, for tests that read them back.
inline constexpr int64_t kSampleTextLocalID = 1;
inline constexpr int64_t kSampleBehaviourLocalID = 2;
inline constexpr int64_t kSampleWideLocalID = 0x100000003ll; // formats 14 and later only
inline constexpr int32_t kSampleScriptFileIndex = 1;
inline constexpr int64_t kSampleScriptLocalID = 11500000;
inline constexpr const char* kSampleExternalPaths[2] = {"sharedassets1.assets", "library/sample extra resources"};

// Per format 2..17 and byte order: "formatNN-le" / "formatNN-be" (two text objects, one script
// component, two external references; from format 11 one script type). Plus files without type
// trees ("format13-le-notypetrees", "format17-le-notypetrees", "format17-be-notypetrees") and
// "format17-le-resource" with a texture whose data lies in "format17-le-resource.resS".
std::vector<SampleFile> MakeSampleFiles();

// Writes every sample (and its resource files) into folder; false with error set on the first failure.
bool WriteSampleFiles(const std::string& folder, std::string* error = nullptr);
