// The default spot cookie of the default resources ("Soft.psd", local id 10001): a soft round
// falloff made from the engine's own formula, read by spot lights without a cookie of their own.
#pragma once

#include <cstdint>

struct SerializedFileModel;

inline constexpr int64_t kBuiltinSpotCookieLocalID = 10001;
inline constexpr const char* kBuiltinSpotCookieName = "Soft.psd";
inline constexpr int32_t kBuiltinSpotCookieSize = 64;

// Appends the texture at its local id, with a type entry of its own; a big-endian file gets none.
void AddBuiltinSpotCookie(SerializedFileModel& model);
