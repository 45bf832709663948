// The generated calls of the 2D physics classes arrive with the 2D scripting bindings; the
// registration is in place for them.
#include "Modules/Physics2D/Bindings/Physics2DGeneratedBindings.h"

void RegisterPhysics2DGeneratedInternalCalls() {}
