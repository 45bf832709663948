// The internal calls of the managed Grid and GridLayout classes: the conversions, the cell
// parameters and their setters, and the two swizzles.
#pragma once

void RegisterGridBindings();
void RegisterGridLayoutBindings();
