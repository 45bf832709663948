// The scripting calls of KavriEngine.ImageConversion over the encoders and the image loader.
#include "Modules/ImageConversion/ImageConversionBindings.h"

#include "Modules/ImageConversion/ImageEncoding.h"
#include "Modules/ImageConversion/ImageLoading.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>

namespace
{
    // Raises for a null wrapper, a wrapper without a native object and an object of another type.
    // Raising does not return here, so the cast is reached only with a Texture2D.
    Texture2D* TextureOrRaise(MonoObject* self)
    {
        Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
        if (object == nullptr || !object->Is<Texture2D>())
            RaiseNullObjectException(self);
        return static_cast<Texture2D*>(object);
    }

    // Raising leaves the frame without destructors: nothing with one lives here yet.
    void RequireReadable(Texture2D& texture)
    {
        if (!texture.IsReadable())
            RaiseKavriException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make "
                                "the texture readable in the Texture Import Settings.",
                texture.GetName());
    }

    // Encodes into a temporary native buffer, then copies it into a new managed byte array. A
    // refused encode reaches the script as null, not as an exception.
    MonoArray* EncodeToManagedArray(Texture2D& texture, int kind, int option)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (!EncodeTextureTo(texture, bytes, kind, option))
            return nullptr;
        void* array = NewManagedArray(GetCommonManagedClasses().byteClass, 1, uint32_t(bytes.size()));
        // An empty array has no element 0 whose address could be taken.
        if (array != nullptr && !bytes.empty())
            std::memcpy(GetManagedArrayElementAddress(array, 0, 1), bytes.data(), bytes.size());
        return static_cast<MonoArray*>(array);
    }

    // The registration below picks these names by index, so reordering them means changing it too.
    const char* const kImageConversionCallNames[] = {
        "KavriEngine.ImageConversion::EncodeToPNG",
        "KavriEngine.ImageConversion::EncodeToJPG",
        "KavriEngine.ImageConversion::EncodeToEXR",
        "KavriEngine.ImageConversion::LoadImage",
    };
}

namespace ImageConversionBindings
{
MonoArray* EncodeToPNG(MonoObject* self)
{
    Texture2D& texture = *TextureOrRaise(self);
    RequireReadable(texture);
    // PNG has no option to pass on, hence the 0.
    return EncodeToManagedArray(texture, kImageEncodingPNG, 0);
}

MonoArray* EncodeToJPG(MonoObject* self, int32_t quality)
{
    Texture2D& texture = *TextureOrRaise(self);
    RequireReadable(texture);
    // Out-of-range qualities are clamped, not refused: -5 becomes 0, 150 becomes 100 and 75 stays.
    quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
    return EncodeToManagedArray(texture, kImageEncodingJPG, quality);
}

MonoArray* EncodeToEXR(MonoObject* self, int32_t flags)
{
    Texture2D& texture = *TextureOrRaise(self);
    RequireReadable(texture);
    // The flags go to the encoder unchanged.
    return EncodeToManagedArray(texture, kImageEncodingEXR, flags);
}

// Unlike the encoders, this does not ask for a readable texture, because it replaces the pixels
// instead of reading them.
uint8_t LoadImage(MonoObject* self, MonoArray* data, uint8_t makeNonReadable)
{
    Texture2D& texture = *TextureOrRaise(self);
    const uint32_t size = GetManagedArrayLength(data);
    // Empty data is handed on as null with size 0, since there is no first element to point at.
    const uint8_t* bytes = size != 0 ? static_cast<const uint8_t*>(GetManagedArrayElementAddress(data, 0, 1)) : nullptr;
    // The compression is chosen from the texture as it is before the load, which may change its
    // format.
    return LoadImageIntoTexture(texture, bytes, size, GetImageLoadCompression(texture), makeNonReadable != 0) ? 1 : 0;
}
}

void RegisterImageConversionBindings()
{
    // The casts drop the function types, so a changed signature must be matched in the managed
    // declaration by hand.
    RegisterInternalCall(kImageConversionCallNames[0], reinterpret_cast<const void*>(&ImageConversionBindings::EncodeToPNG));
    RegisterInternalCall(kImageConversionCallNames[1], reinterpret_cast<const void*>(&ImageConversionBindings::EncodeToJPG));
    RegisterInternalCall(kImageConversionCallNames[2], reinterpret_cast<const void*>(&ImageConversionBindings::EncodeToEXR));
    RegisterInternalCall(kImageConversionCallNames[3], reinterpret_cast<const void*>(&ImageConversionBindings::LoadImage));
}
