// Sanitizer builds only: which libraries the program's dlclose keeps mapped until exit.
#pragma once

// True for a third-party graphics driver, Vulkan loader or layer, or the managed runtime (by the
// base name of its path).
bool IsRetainedLibrary(const char* path);
// The dlclose behind the program's own.
int RealDlclose(void* handle);
