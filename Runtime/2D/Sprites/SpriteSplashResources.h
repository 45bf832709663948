// The sprite members of the splash screen's resources (the engine logo sprite, sprites by id, a
// logo sprite's texture, aspect and place in its texture), installed over the engine's own
// members when the sprite class is set up.
#pragma once

struct SplashScreenResourcesProvider;

void InstallSpriteSplashResources();
// What was installed (the engine's members with the sprite ones); empty before the install.
const SplashScreenResourcesProvider& GetSpriteSplashResources();
