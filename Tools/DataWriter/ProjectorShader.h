// The projector test shader, one of our own built-in resources: a projector material over it
// draws each receiver again in its projector coordinates as colour (texture-space u and v from
// "kavri_Projector", the normalised depth between the near and far planes from
// "kavri_ProjectorClip"), and nothing outside the projector's volume. GLSL for OpenGL core and ES,
// and a Vulkan form (VulkanShaders/Projector*).
#pragma once

#include "Tools/DataWriter/ShaderData.h"

// One pass: depth tested against the receiver it draws again, drawn a step nearer, not written;
// back faces culled, no blending. Named name.
ShaderFileData MakeProjectorShaderData(const char* name);
