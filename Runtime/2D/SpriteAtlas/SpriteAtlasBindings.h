// The atlas internal calls (the core group kCoreInternalCallsSpriteAtlasManager).
#pragma once

void RegisterSpriteAtlasBindings();
