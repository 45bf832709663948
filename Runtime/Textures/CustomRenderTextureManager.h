// CustomRenderTextureManager: the one object that knows every registered custom render texture.
// Once per frame it brings their bookkeeping up to date, initialises those that are due, and
// updates those that are due with every texture after the custom render textures it reads; it
// owns the blit material and the depth state the drawing uses, and makes them again when the
// device asks for its resources.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class CustomRenderTexture;
class Material;
struct DeviceDepthState;

class CustomRenderTextureManager
{
public:
    CustomRenderTextureManager();
    ~CustomRenderTextureManager();

    void Register(CustomRenderTexture& texture);
    void Unregister(CustomRenderTexture& texture);
    void Reschedule(CustomRenderTexture& texture);
    void RequestUpdate(CustomRenderTexture& texture, int32_t count);
    void RequestInitialize(CustomRenderTexture& texture);

    // The per-frame work, once per frame count unless forced; the player loop passes the time
    // manager's frame count and scaled frame delta.
    void Update(bool forced, int32_t frameCount, float deltaTime);
    void InitializeTextures(const dynamic_array<CustomRenderTexture*>& textures);
    void UpdateTextures(dynamic_array<CustomRenderTexture*>& textures, bool sort);
    void CreateDeviceResources();
    static void RecreateDeviceState();

    // The drawing of one target, which the caller has made active.
    void PrimeMaterialArrays(CustomRenderTexture& texture);
    void InitializeTarget(CustomRenderTexture& texture, int32_t targetIndex);
    void UpdateTarget(CustomRenderTexture& texture, int32_t targetIndex);

    const dynamic_array<CustomRenderTexture*>& GetTextures() const { return m_Textures; }
    const dynamic_array<CustomRenderTexture*>& GetPendingInitializations() const { return m_PendingInitializations; }
    const dynamic_array<CustomRenderTexture*>& GetContinuousInitializations() const { return m_ContinuousInitializations; }
    const dynamic_array<CustomRenderTexture*>& GetContinuousUpdates() const { return m_ContinuousUpdates; }
    const dynamic_array<CustomRenderTexture*>& GetPendingUpdates() const { return m_PendingUpdates; }
    Material* GetBlitMaterial() const { return m_BlitMaterial; }
    const DeviceDepthState* GetDepthState() const { return m_DepthState; }
    bool AreDeviceResourcesCreated() const { return m_DeviceResourcesCreated; }

    // The update order: a texture after every texture it reads, textures that read none first.
    static void SortForUpdate(dynamic_array<CustomRenderTexture*>& textures);
    // The depth slices a 3D texture's update draws: first .. first + count - 1.
    static void GetSliceRange(const CustomRenderTexture& texture, int32_t& first, int32_t& count);

private:
    dynamic_array<CustomRenderTexture*> m_Textures;
    dynamic_array<CustomRenderTexture*> m_PendingInitializations;
    dynamic_array<CustomRenderTexture*> m_ContinuousInitializations;
    dynamic_array<CustomRenderTexture*> m_ContinuousUpdates;
    dynamic_array<CustomRenderTexture*> m_PendingUpdates;
    dynamic_array<CustomRenderTexture*> m_DependencyRebuilds;
    Material* m_BlitMaterial = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    bool m_DeviceResourcesCreated = false;
    bool m_ContinuousOrderDirty = false;
    int32_t m_CentersName;
    int32_t m_SizesAndRotationsName;
    int32_t m_PrimitiveIDsName;
    int32_t m_ParametersName;
    int32_t m_InfoName;
    int32_t m_SelfTexture2DName;
    int32_t m_SelfTexture3DName;
    int32_t m_SelfTextureCubeName;
    int32_t m_ColorName;
    int32_t m_MainTexName;
    int32_t m_LastFrame = -1;
};

void CreateCustomRenderTextureManager();
void DestroyCustomRenderTextureManager();
// Null outside the rendering classes' lifetime.
CustomRenderTextureManager* GetCustomRenderTextureManager();
