// Textual path operations: joining, taking apart, extensions, hidden components, prefixes and
// rebasing. '/' is the only separator; nothing here touches the disk.
#pragma once

#include <cstddef>

class EngineString;

EngineString JoinPath(const EngineString& first, const EngineString& second);
// out must be empty on entry.
void JoinPathInto(const EngineString& first, const EngineString& second, EngineString& out);

// The parent path: "/" for a component under the root, empty for a single component.
EngineString RemoveLastPathComponent(const EngineString& path);
EngineString RemoveLastPlatformPathComponent(const EngineString& path);
EngineString RemoveLastPathComponentAnySeparator(const EngineString& path);
EngineString RemoveLastPathComponentWithSeparators(const EngineString& path, const char* separators);

EngineString GetLastPathComponent(const EngineString& path);
const char* GetLastPathComponentPointer(const char* path, int length);
EngineString RemoveFirstPathComponent(const EngineString& path);
// Keeps a lone "/" and a network path beginning with two slashes.
EngineString RemoveLeadingSlash(const EngineString& path);

// Without the dot; empty when the last component has none.
EngineString GetPathExtension(const EngineString& path);
const char* GetPathExtensionPointer(const char* path, int length);
EngineString RemovePathExtension(const EngineString& path);
EngineString AppendPathExtension(const EngineString& path, const EngineString& extension);
// Appends the extension unless the path already has it (ASCII case folded).
EngineString EnsurePathExtension(const EngineString& path, const EngineString& extension);

// False for an empty path and when any component begins with '.'.
bool IsPathVisible(const EngineString& path);
inline bool IsPathSeparator(char c) { return c == '/'; }

// In place; returns the terminating NUL.
char* ConvertBackslashesToSlashes(char* path);
// A string over foreign memory first takes its own copy.
void ConvertStringBackslashesToSlashes(EngineString& text);
// The engine's separator is this platform's: nothing to do.
inline void NormalizePathForPlatform(EngineString&) {}

// The position after a known prefix (at the start, or anywhere) and the slashes that follow it.
const char* SkipPastPathPrefix(const char* path, const char* prefix, int prefixLength, bool atStart);
const char* SkipPastPathPrefixIgnoreCase(const char* path, const char* prefix, int prefixLength, bool atStart);

// Replaces the leading oldBase (not compared: path must begin with it) by newBase.
EngineString RebasePath(const EngineString& path, const EngineString& oldBase, const EngineString& newBase);
// Whole-component match, ASCII case folded.
bool PathContainsComponent(const EngineString& path, const EngineString& name);
