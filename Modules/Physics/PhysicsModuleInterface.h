// The physics module's interface object: how meshes (their cooked collision meshes) and other
// modules reach physics without linking it. Published at engine initialisation, withdrawn at
// engine cleanup.
#pragma once

void InstallPhysicsModuleInterface();
void RemovePhysicsModuleInterface();
