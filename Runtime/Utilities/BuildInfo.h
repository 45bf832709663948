// The engine version this player implements.
#pragma once

inline constexpr const char* kEngineVersion = "2017.4.2f2";
