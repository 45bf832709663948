// The temporary render-texture pool's textures as real render textures: the provider the pool
// makes, describes, creates, resets and hints its textures through. Installed by engine
// initialisation (and by tests that want real textures); until then the pool makes its stand-ins.
#pragma once

class Object;
class RenderTexture;
class TempBufferTextureProvider;

TempBufferTextureProvider& GetRenderTexturePoolProvider();
void InstallRenderTexturePoolProvider();
// Puts the pool's stand-in back (only when this provider is the installed one).
void RemoveRenderTexturePoolProvider();
// The object as a render texture when the pool made it through this provider; else null.
RenderTexture* AsPooledRenderTexture(Object* texture);
