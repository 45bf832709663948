// The text module's internal calls (GUIText, TextMesh, Font, TextGenerator), registered when the
// scripting domain starts.
#pragma once

void RegisterTextRenderingBindings();
