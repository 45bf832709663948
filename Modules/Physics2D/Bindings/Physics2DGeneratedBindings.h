// The generated internal calls of the 2D physics classes; registered right after the module's
// older calls each time the scripting domain starts.
#pragma once

void RegisterPhysics2DGeneratedInternalCalls();
