// The "KavriEngine.WindZone" internal calls, registered at every start of the scripting domain.
#pragma once

void RegisterWindBindings();
