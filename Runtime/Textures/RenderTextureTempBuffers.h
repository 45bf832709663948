// The temporary render-texture pool over real render textures: the provider that makes the pool
// hand out RenderTexture objects (the pool's own stand-in keeps only their descriptions).
#pragma once

class Object;
class RenderTexture;
class TempBufferTextureProvider;

TempBufferTextureProvider& GetRenderTextureTempBufferProvider();
// The object as a render texture when the pool made it through that provider; else null.
RenderTexture* AsPooledRenderTexture(Object* texture);
