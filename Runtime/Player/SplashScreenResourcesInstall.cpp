// What the splash screen draws with, from the engine's own subsystems: a GUI texture material made
// on every begin, its "_MainTex" and pass for each quad, textures by instance id and the built-in
// white texture for a plain background. The sprite members stay empty until sprites exist, so a
// begin finds no engine logo and sets up only its times. Installed by static registration, so the
// linked player always has them.
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Held by instance id: a material the object system destroyed is simply not drawn with.
int32_t s_SplashMaterialID = 0;

bool CreateSplashMaterial()
{
    // Each begin makes its own material; the previous begin's one is no longer drawn with, so it
    // goes rather than piling up over restarts.
    if (Object* previous = FindOrLoadPPtrTarget(s_SplashMaterialID))
        DestroyObjectImmediate(previous, true);
    s_SplashMaterialID = CreateGUITextureMaterialInstance();
    return s_SplashMaterialID != 0;
}

int32_t SetSplashTextureAndPass(const void* texture)
{
    return SetGUITextureMaterialPass(s_SplashMaterialID, static_cast<Texture*>(const_cast<void*>(texture)));
}

const void* ResolveSplashTexture(int32_t instanceID)
{
    Object* object = FindOrLoadPPtrTarget(instanceID);
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

const void* SplashWhiteTexture()
{
    return static_cast<Texture*>(GetBuiltinWhiteTexture());
}

const SplashScreenResourcesProvider kEngineSplashResources = {
    .resolveTexture = ResolveSplashTexture,
    .createMaterial = CreateSplashMaterial,
    .setTextureAndPass = SetSplashTextureAndPass,
    .whiteTexture = SplashWhiteTexture,
};

const bool s_SplashResourcesInstalled = (SetSplashScreenResourcesProvider(&kEngineSplashResources), true);
}

const SplashScreenResourcesProvider& GetEngineSplashScreenResources()
{
    return kEngineSplashResources;
}

int32_t GetSplashScreenMaterialID()
{
    return s_SplashMaterialID;
}
