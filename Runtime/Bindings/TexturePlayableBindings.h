// The internal calls of the experimental texture playables: creation of the camera, material
// effect and texture mixer playables and of the texture output, and their accessors.
#pragma once

// Registered with the playable graph's calls.
void RegisterTexturePlayableBindings();
