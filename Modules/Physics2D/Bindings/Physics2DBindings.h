// The module's own internal calls: the step, the transform sync, the instance-id lookups of the
// contact records and the contact array of a Collision2D.
#pragma once

void RegisterPhysics2DOlderInternalCalls();
