// LowerResBlitTexture: the texture that stands for the screen manager's lower-resolution back
// buffer. Its device texture is a native one the screen manager registers under its id; the back
// buffer owns it and its sampler state.
#pragma once

#include "Runtime/Textures/Texture.h"

#include <cstdint>

class LowerResBlitTexture : public Texture
{
public:
    LowerResBlitTexture(MemLabel label, ObjectCreationMode mode);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    // Forgets the native texture's entry on the device without deleting the texture.
    void CleanupBeforeDestroy() override;
    void ApplySettings() override {}
    int32_t GetWidth() const override { return m_Width; }
    int32_t GetHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return 2; }
    void UnloadFromDevice(bool) override {}
    void ReloadToDevice() override {}

    // The back buffer's size, set by the screen manager.
    void SetSize(int32_t width, int32_t height)
    {
        m_Width = width;
        m_Height = height;
    }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};
