// The render textures' answers to what cameras ask of their targets and surfaces. They are
// installed at start-up; a test that replaced them puts them back with this.
#pragma once

void InstallCameraTargetServices();
