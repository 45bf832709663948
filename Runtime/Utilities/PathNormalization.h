// Turning paths written in other systems' conventions into the engine's plain form: roots taken
// off, slashes collapsed, "." and ".." resolved textually; and the splitter the path code shares.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

class EngineString;

// Takes off long-path and device prefixes, network server and share, and drive letters.
EngineString StripPathRoot(const EngineString& path);
// mode 0 keeps ".." that cannot be cancelled; any other mode drops them; mode 1 also drops the
// leading slash. The result keeps the input's label.
EngineString NormalizePath(const EngineString& path, uint8_t mode);
EngineString NormalizeFullPath(const EngineString& path, uint8_t mode);
// The position after the count-th '/' found from start (or after the last one there is).
size_t SkipPathComponents(const EngineString& path, size_t start, size_t count);
// Non-empty pieces between separators, each with label String.
dynamic_array<EngineString> SplitToVector(const char* text, size_t length, char separator);
