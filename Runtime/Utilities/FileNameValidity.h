// Rules for a single file or folder name that is valid on every platform the data travels to,
// its repair, and the flat cache-file names made from web addresses and their decoding.
#pragma once

class EngineString;

enum FileNameValidity
{
    kFileNameValid = 0,
    kFileNameInvalidName = 1,
    kFileNameInvalidCharacter = 2,
};

const char* GetInvalidFileNameChars();
bool IsValidFileNameChar(char c);
int GetFileNameValidity(const EngineString& name);
bool IsValidFileName(const EngineString& name);
// Empty when no repair gives a valid name (a reserved device name remains).
EngineString MakeValidFileName(const EngineString& name);
// Lower-case flat name for a cache file; the query part is dropped.
EngineString URLToFileName(const EngineString& url);
// Decodes "_XX" sequences. The result may hold '/', NUL or be ".." : never use it as a path
// component directly, go through UnescapeFileNameToPathComponent.
EngineString UnescapeFileName(const EngineString& name);
// The decoded name when it is safe as one path component (no separator, no NUL, not "." or ".."
// and not empty); false and out cleared otherwise.
bool UnescapeFileNameToPathComponent(const EngineString& name, EngineString* out);
