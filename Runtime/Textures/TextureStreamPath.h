// The one check a texture's streamed-data path passes before anything reads it: the path comes
// from a data file, so it may name only a file inside the data folder (relative) or inside a
// mounted archive ("archive:/..."); absolute paths and ".." steps that climb out are refused.
// When the serialized file holding the texture is known, an archive path must also lie in that
// file's own archive (its "archive:/<mount>/" folder), and a file of the data folder may name
// only data-folder files: a crafted bundle cannot read another bundle's data.
#pragma once

#include "Runtime/Containers/EngineString.h"

// True with the path in normalised form ("." steps and repeated separators dropped, ".." steps
// folded); false, with an error naming the path, for anything outside those roots. ownerPath is
// the path of the serialized file the texture was loaded from; null or empty when unknown.
bool ResolveTextureStreamPath(const char* path, const char* ownerPath, EngineString& out);
