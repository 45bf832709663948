// Sanitizer builds only: the program's own dlclose, which keeps the graphics drivers and the
// managed runtime mapped for the rest of the process. Those libraries free some of their memory
// only at exit or never; the leak check runs at exit and names a frame by the library mapped at
// its address, so an unloaded driver's frames would print as an unknown module and no
// suppression (Tools/lsan.supp) could match them. Every other library closes as usual.
#include "Tools/Sanitizer/DriverRetention.h"

#include <dlfcn.h>
#include <link.h>
#include <string.h>

namespace
{
// Base-name prefixes of the libraries kept. Mesa's OpenGL drivers are "<name>_dri.so"; the rest
// are the GL and Vulkan vendor libraries, their shared back ends, the Vulkan loader with its
// layers, and the managed runtime.
const char* const kRetainedPrefixes[] = {
    "libGLX_mesa", "libEGL_mesa", "libgallium", "libglapi", "libLLVM", "libvulkan", "libVkLayer_", "libmonoboehm",
};
const char kDriverSuffix[] = "_dri.so";

const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

struct LoadedNames
{
    static const int kCapacity = 64;
    const char* names[kCapacity];
    int count;
};

int CollectRetained(struct dl_phdr_info* info, size_t, void* data)
{
    LoadedNames& found = *static_cast<LoadedNames*>(data);
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' && IsRetainedLibrary(info->dlpi_name)
        && found.count < LoadedNames::kCapacity)
        found.names[found.count++] = info->dlpi_name;
    return 0;
}

// Marks every loaded library of the list as never unloaded: the one being closed, and those that
// would go with it as its dependencies (a driver's back end, the runtime under our adapter).
void RetainLoadedDrivers()
{
    LoadedNames found = {};
    dl_iterate_phdr(CollectRetained, &found);
    // Outside the walk, which holds the loader's list lock.
    for (int i = 0; i < found.count; ++i)
    {
        void* handle = dlopen(found.names[i], RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        if (handle != nullptr)
            RealDlclose(handle);
    }
}
}

bool IsRetainedLibrary(const char* path)
{
    const char* name = BaseName(path);
    for (const char* prefix : kRetainedPrefixes)
    {
        if (strncmp(name, prefix, strlen(prefix)) == 0)
            return true;
    }
    const size_t length = strlen(name);
    return length > sizeof(kDriverSuffix) - 1 && strcmp(name + length - (sizeof(kDriverSuffix) - 1), kDriverSuffix) == 0;
}

int RealDlclose(void* handle)
{
    // The next definition: the sanitizer runtime's, which forwards to the C library's.
    using Close = int (*)(void*);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    return next(handle);
}

extern "C" int dlclose(void* handle)
{
    RetainLoadedDrivers();
    return RealDlclose(handle);
}
