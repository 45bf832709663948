// The internal calls of KavriEngine.BillboardAsset (creation, sizes, counts, material, the three
// arrays copied in and out) and KavriEngine.BillboardRenderer (its asset).
#pragma once

// The registrar of the core table's BillboardAsset group (installed by static registration).
void RegisterBillboardBindings();
