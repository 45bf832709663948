// The internal calls of KavriEngine.LODGroup: the group's reference point, size, fade mode and
// animated cross-fading, its enabled switch, bounds recalculation, forced levels, the level count
// and the global manager's cross-fade duration.
#pragma once

// The registrar of the core table's LODGroup group (installed by static registration).
void RegisterLODGroupBindings();
