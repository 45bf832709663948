// The text module's internal calls (Font, TextGenerator, TextMesh), registered when the
// scripting domain starts.
#pragma once

void RegisterTextRenderingBindings();
