// GLEntryPoints: the one table of GL functions the OpenGL device calls, filled by name for the
// context level (desktop core 3.2 to 4.5, ES 2.0 to 3.1 AEP) and the extensions the driver reports.
#pragma once

#include "Runtime/GfxDevice/opengles/GLDefinitions.h"

#include <cstddef>
#include <cstdint>

// Context levels: 0 none, 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 AEP, 5 to 12 core 3.2, 3.3, 4.0,
// 4.1, 4.2, 4.3, 4.4, 4.5.
enum GLContextLevel : int32_t
{
    kGLContextLevelNone = 0,
    kGLContextLevelES20 = 1,
    kGLContextLevelES30 = 2,
    kGLContextLevelES31 = 3,
    kGLContextLevelES31AEP = 4,
    kGLContextLevelCore32 = 5,
    kGLContextLevelCore33 = 6,
    kGLContextLevelCore40 = 7,
    kGLContextLevelCore41 = 8,
    kGLContextLevelCore42 = 9,
    kGLContextLevelCore43 = 10,
    kGLContextLevelCore44 = 11,
    kGLContextLevelCore45 = 12,
};
inline bool IsGLContextLevelES(int32_t level) { return level >= 1 && level <= 4; }
inline bool IsGLContextLevelDesktop(int32_t level) { return level >= 5 && level <= 12; }

struct GLEntryPoints
{
#define KAVRI_GL_ENTRY(name, type) type name;
#include "Runtime/GfxDevice/opengles/GLEntryPointList.h"
#undef KAVRI_GL_ENTRY
};

inline constexpr int kGLEntryPointCount = int(sizeof(GLEntryPoints) / sizeof(void (*)()));
inline constexpr int kGLUnconditionalEntryPointCount = 205;

// The entry's name and where it sits in the table, in table order.
struct GLEntryPointInfo
{
    const char* name;
    size_t offset;
};
const GLEntryPointInfo* GetGLEntryPointInfos();
// Null for names that are not entries of the table.
const GLEntryPointInfo* FindGLEntryPointInfo(const char* name);
void* GetGLEntryPoint(const GLEntryPoints& table, const GLEntryPointInfo& info);

// How names are looked up (the window layer's GetGLProcAddress in the player, a fake in tests).
typedef void* (*GLProcAddressFunction)(const char* name);
void SetGLProcAddressFunction(GLProcAddressFunction function);
GLProcAddressFunction GetGLProcAddressFunction();

// Whether the driver reports the extension: whole names only, against the GL_EXTENSIONS string on
// ES 2.0 and the indexed list otherwise; false for every name with the switch "no-extensions".
bool HasGLExtension(const GLEntryPoints& table, int32_t level, const char* name);

// Fills the table for a context of the level: the unconditional names first, then variant and
// extension names into entries they may fill.
void LoadGLEntryPoints(GLEntryPoints& table, int32_t level);

// The first entry the level needs that the driver did not give, or null when every one is there.
// Optional features have their own capability tests; these are what the device cannot run without.
const char* FindMissingRequiredGLEntryPoint(const GLEntryPoints& table, int32_t level);
