// Fuzz entry for the player preferences file: the bytes are the "prefs" file, loaded from disk as
// the player loads it and from text. What loaded must save to a file that loads again; without
// character references in the names the saved file is stable (a second save gives the same
// bytes), and a file that does not parse is kept beside itself unchanged.
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Utilities/Format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

bool SameText(const EngineString& a, const EngineString& b)
{
    return a.size() == b.size() && memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

const EngineString& FilePath()
{
    static EngineString s_Path(kMemString);
    if (s_Path.empty())
    {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        s_Path = Format("%s/kavri-prefs-fuzz-%d", folder, int(getpid()));
    }
    return s_Path;
}

bool WriteBytes(const char* path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

// True when the file exists and holds exactly the bytes.
bool FileHolds(const char* path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size + 1);
    const size_t read = fread(bytes.data(), 1, size + 1, file);
    fclose(file);
    return read == size && (size == 0 || memcmp(bytes.data(), data, size) == 0);
}

// The saved text without its entries of empty text (a line per entry).
EngineString WithoutEmptyValues(const EngineString& text, size_t& removed)
{
    static const char kEmpty[] = "\"></pref>";
    const size_t emptyLength = sizeof(kEmpty) - 1;
    EngineString kept(kMemTempAlloc);
    const char* line = text.c_str();
    const char* end = line + text.size();
    while (line < end)
    {
        const char* lineEnd = static_cast<const char*>(memchr(line, '\n', size_t(end - line)));
        const char* next = lineEnd != nullptr ? lineEnd + 1 : end;
        const char* contentEnd = lineEnd != nullptr ? lineEnd : end;
        if (size_t(contentEnd - line) >= emptyLength && memcmp(contentEnd - emptyLength, kEmpty, emptyLength) == 0)
            ++removed;
        else
            kept.Append(line, size_t(next - line));
        line = next;
    }
    return kept;
}

// Saved and loaded the way the player does it: the file has no byte order mark, so it is read
// byte by byte and names come back with the bytes they were saved with. (The text form is read
// as UTF-8, where a name that is not UTF-8 may swallow the markup after it, so it is only read.)
void CheckSavedFileLoadsBack(const PlayerPrefsStore& loaded)
{
    EngineString savedPath(FilePath(), kMemString);
    savedPath.Append(".saved");
    const EngineString first = loaded.ToXmlText();
    PlayerPrefsStore fromText;
    if (fromText.LoadFromText(first))
        Check(fromText.GetEntryCount() <= loaded.GetEntryCount());
    if (!loaded.WriteToFile(savedPath))
        return;
    PlayerPrefsStore again;
    Check(again.LoadFromFile(savedPath));
    unlink(savedPath.c_str());
    Check(again.GetEntryCount() <= loaded.GetEntryCount());
    // A name with a character reference is written as it stands and reads back decoded, so only
    // names without one come back unchanged; an empty string is written without text and is not
    // restored; a float out of range is written "inf" (or "nan"), which reads back as 0.
    if (strstr(first.c_str(), "&#x") == nullptr)
    {
        size_t emptyValues = 0;
        const EngineString expected = WithoutEmptyValues(first, emptyValues);
        Check(again.GetEntryCount() + emptyValues == loaded.GetEntryCount());
        if (strstr(first.c_str(), "inf</pref>") == nullptr && strstr(first.c_str(), "nan</pref>") == nullptr)
            Check(SameText(expected, again.ToXmlText()));
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const EngineString& path = FilePath();
    EngineString corruptPath(path, kMemString);
    corruptPath.Append(".corrupt");
    unlink(corruptPath.c_str());
    if (!WriteBytes(path.c_str(), data, size))
        return 0;

    PlayerPrefsStore fromFile;
    const bool loaded = fromFile.LoadFromFile(path);
    Check(!fromFile.IsDirty());
    if (access(corruptPath.c_str(), F_OK) == 0)
    {
        Check(!loaded);
        Check(FileHolds(corruptPath.c_str(), data, size));
        unlink(corruptPath.c_str());
    }
    unlink(path.c_str());
    CheckSavedFileLoadsBack(fromFile);

    // The text form stops at the first NUL, as a C string does.
    const size_t textLength = size != 0 ? strnlen(reinterpret_cast<const char*>(data), size) : 0;
    EngineString text(reinterpret_cast<const char*>(data), textLength, kMemTempAlloc);
    PlayerPrefsStore fromText;
    fromText.LoadFromText(text);
    Check(!fromText.IsDirty());
    CheckSavedFileLoadsBack(fromText);
    return 0;
}
