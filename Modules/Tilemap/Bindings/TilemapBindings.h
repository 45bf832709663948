// The internal calls of the managed Tilemap class: its properties, per-tile access and bulk edits.
#pragma once

void RegisterTilemapBindings();
