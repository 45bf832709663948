// The converters of the safe read: integers and bool among each other, float and double, int
// to float, and stored persistent type ids to type record pointers ("Type*").
#pragma once

// Registers every converter, in the fixed registration order; called once at start-up before
// any data is read.
void RegisterSafeReadConversions();
// Empties the conversion table.
void ClearSafeReadConversions();
