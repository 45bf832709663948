// The built-in font of the default resources: "Arial.ttf" as a dynamic Font embedding Liberation
// Sans Regular (metric-compatible with the family the name stands for, so layouts keep their
// widths; SIL Open Font License, Debian's fonts-liberation2), its texture, the "Font.mat"
// material and the project's own "Font.shader", at the local ids the built-in table names.
#pragma once

#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdint>
#include <functional>
#include <string>

inline constexpr char kBuiltinFontFile[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline constexpr int64_t kBuiltinFontMaterialLocalID = 10100;
inline constexpr int64_t kBuiltinFontShaderLocalID = 10101;
inline constexpr int64_t kBuiltinFontLocalID = 10102;
inline constexpr int64_t kBuiltinFontTextureLocalID = 10103;

struct BuiltinFontIDs
{
    int32_t material = 0;
    int32_t shader = 0;
    int32_t font = 0;
    int32_t texture = 0;
};

// place(instanceID, localID) registers each object's place in the file before any reference to
// it is written. False with a message when the font file is missing.
bool AddBuiltinFont(SerializedFileModel& model, const std::function<void(int32_t, int64_t)>& place, BuiltinFontIDs& ids, std::string& error);
