// The text rendering module's start and cleanup: the per-frame purge of cached text meshes, the
// clear after scene loads and the interface object (run by the module list).
#pragma once

void InitializeTextRenderingModule();
void CleanupTextRenderingModule();
