// The module's hand-written internal calls (Physics2DOlderBindings.cpp): the 2D queries, contact
// lists, points and paths scripts reach, one name table ending with null beside one function
// table, registered before the generated calls.
#pragma once

void RegisterPhysics2DOlderInternalCalls();
// The names in registration order, ending with null.
const char* const* GetPhysics2DOlderInternalCallNames();
