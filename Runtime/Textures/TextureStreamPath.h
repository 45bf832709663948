// The one check a texture's streamed-data path passes before anything reads it: the path comes
// from a data file, so it may name only a file inside the data folder (relative) or inside a
// mounted archive ("archive:/..."); absolute paths and ".." steps that climb out are refused.
#pragma once

#include "Runtime/Containers/EngineString.h"

// True with the path in normalised form ("." steps and repeated separators dropped, ".." steps
// folded); false, with an error naming the path, for anything outside those roots.
bool ResolveTextureStreamPath(const char* path, EngineString& out);
