// The OpenGL capability detection: the context level in force, the GPU family, limits and
// extensions, written into GraphicsCaps and its OpenGL block (CapsGLES).
#pragma once

#include <cstdint>

struct GraphicsCaps;
struct GraphicsCapsGL;
class CallLayerGLES;

// Runs once when the device creates its master context; may lower the level.
void DetectCapabilities(CallLayerGLES& layer, GraphicsCaps& caps, int32_t& level);
// The OpenGL block of the detection that last ran, null before.
const GraphicsCapsGL* GetCapsGLES();

// " <OpenGL 4.5>" and the like; with "force-clamped" " <OpenGL 4.5 (no extensions)>".
const char* GetContextLevelName(int32_t level);
const char* GetCurrentContextLevelName();
// Levels 1-4 for ES, 5-12 otherwise; 0 when no row matches.
int32_t LevelFromVersion(int32_t major, int32_t minor, bool es);
// The first line of each file parsed as hexadecimal; 0 for a file that cannot be read.
void ReadPciIds(int32_t& vendorID, int32_t& deviceID);
// Where the PCI ids are read (tests point it elsewhere; null restores the card's files).
void SetPciIdPathsForTests(const char* vendorPath, const char* devicePath);
bool IsOldMobileGpu(const GraphicsCaps& caps);
bool HasTextureStorage(const CallLayerGLES& layer, int32_t level, bool clamped, int32_t esMajorFromString);
bool HasDrawBuffers(const CallLayerGLES& layer, int32_t level);
