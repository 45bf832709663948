// The internal calls of KavriEngine.MovieTexture and KavriEngine.WebCamTexture: a movie's playback
// and sound track, a camera's request, its device list and its pixels read back by scripts.
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/MovieTexture.h"
#include "Runtime/Bindings/TextureBindings.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/ImagePixelAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Textures/WebCamTexture.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

using namespace AudioBindings;

namespace
{
// Every MovieTexture binding goes through here and uses the result without a null test, so a
// missing movie must be handled inside NativeOrRaise.
MovieTexture* Movie(MonoObject* self)
{
    return NativeOrRaise<MovieTexture>(self);
}

MonoObject* MovieTexture_get_audioClip(MonoObject* self)
{
    AudioClip* clip = Movie(self)->GetAudioClip();
    // A movie without a clip answers null; otherwise the script gets the clip's wrapper, which is
    // made on demand if there is none yet.
    return clip != nullptr ? GetOrCreateScriptingWrapper(clip) : nullptr;
}

bool MovieTexture_get_loop(MonoObject* self)
{
    return Movie(self)->GetLoop();
}

void MovieTexture_set_loop(MonoObject* self, bool loop)
{
    Movie(self)->SetLoop(loop);
}

float MovieTexture_get_duration(MonoObject* self)
{
    return Movie(self)->GetPlayback().GetMovieDuration();
}

bool MovieTexture_get_isReadyToPlay(MonoObject* self)
{
    return Movie(self)->ReadyToPlay();
}

void MovieTexture_INTERNAL_CALL_Play(MonoObject* self)
{
    Movie(self)->Play();
}

void MovieTexture_INTERNAL_CALL_Pause(MonoObject* self)
{
    Movie(self)->Pause();
}

void MovieTexture_INTERNAL_CALL_Stop(MonoObject* self)
{
    Movie(self)->Stop();
}

bool MovieTexture_get_isPlaying(MonoObject* self)
{
    return Movie(self)->IsPlaying();
}

WebCamTexture* Camera(MonoObject* self)
{
    return NativeOrRaise<WebCamTexture>(self);
}

void WebCamTexture_Internal_CreateWebCamTexture(MonoObject* self, ScriptingStringPtr device, int32_t width, int32_t height, int32_t fps)
{
    // The managed object has no native texture at this point, since this call creates it, so
    // Camera cannot be used and only the managed reference itself is tested.
    if (self == nullptr)
        RaiseNullObjectException(self);
    WebCamTexture* texture = WebCamTexture::Create(ManagedStringToString(device), width, height, float(fps));
    // When creation fails the managed object is left unbound and nothing is reported here.
    if (texture != nullptr)
        BindScriptingWrapper(self, texture);
}

void* WebCamTexture_get_devices()
{
    dynamic_array<WebCamDeviceRecord> devices(kMemTempAlloc);
    WebCamTexture::GetDevices(devices);
    MonoClass* klass = GetAudioScriptingClasses().webCamDevice;
    // Without the managed class no array can be built, so the script receives null; a machine with
    // no cameras gets as far as an array of length 0.
    if (klass == nullptr)
        return nullptr;
    // {string name; int flags}: the element size is the runtime's (padded on 64-bit hosts).
    const int elementSize = g_MonoFunctions.mono_class_array_element_size(klass);
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(klass), elementSize, uint32_t(devices.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < devices.size(); ++i)
    {
        // The name reference sits at offset 0 and the flags directly after it. With 8-byte
        // pointers the flags are at offset 8 and the padded element takes 16 bytes; with 4-byte
        // pointers they are at 4 in an element of 8.
        uint8_t* element = static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), elementSize));
        // The name is a managed reference, so it is stored through the runtime helper, while the
        // flags are plain data and can be copied as bytes.
        StoreManagedReference(element, NewManagedStringFromEngineString(devices[i].name));
        std::memcpy(element + sizeof(void*), &devices[i].flags, sizeof(int32_t));
    }
    return array;
}

ScriptingStringPtr WebCamTexture_get_deviceName(MonoObject* self)
{
    return NewManagedStringFromEngineString(Camera(self)->GetDefaultDeviceName());
}

void WebCamTexture_set_deviceName(MonoObject* self, ScriptingStringPtr name)
{
    WebCamTexture* texture = Camera(self);
    texture->SetDevice(ManagedStringToString(name));
}

float WebCamTexture_get_requestedFPS(MonoObject* self)
{
    return Camera(self)->GetRequestedFPS();
}

void WebCamTexture_set_requestedFPS(MonoObject* self, float fps)
{
    Camera(self)->SetRequestedFPS(fps);
}

// This is the size that was asked for. The pixel reads below work with GetWidth and GetHeight
// instead, so scripts should not size their arrays from this value.
int32_t WebCamTexture_get_requestedWidth(MonoObject* self)
{
    return Camera(self)->GetRequestedWidth();
}

void WebCamTexture_set_requestedWidth(MonoObject* self, int32_t width)
{
    Camera(self)->SetRequestedWidth(width);
}

int32_t WebCamTexture_get_requestedHeight(MonoObject* self)
{
    return Camera(self)->GetRequestedHeight();
}

void WebCamTexture_set_requestedHeight(MonoObject* self, int32_t height)
{
    Camera(self)->SetRequestedHeight(height);
}

bool WebCamTexture_get_didUpdateThisFrame(MonoObject* self)
{
    return Camera(self)->GetDidUpdateThisFrame();
}

void WebCamTexture_INTERNAL_CALL_Play(MonoObject* self)
{
    Camera(self)->Play();
}

void WebCamTexture_INTERNAL_CALL_Stop(MonoObject* self)
{
    Camera(self)->Stop();
}

void WebCamTexture_INTERNAL_CALL_Pause(MonoObject* self)
{
    Camera(self)->Pause();
}

bool WebCamTexture_get_isPlaying(MonoObject* self)
{
    return Camera(self)->IsPlaying();
}

int32_t WebCamTexture_get_videoRotationAngle(MonoObject* self)
{
    return Camera(self)->GetVideoRotationAngle();
}

bool WebCamTexture_get_videoVerticallyMirrored(MonoObject* self)
{
    return Camera(self)->IsVideoVerticallyMirrored();
}

// The reads below need a running capture that keeps its pixels; each refusal is reported.
bool CanReadPixels(const WebCamTexture& texture)
{
    // The running test comes first, so a stopped camera that also keeps no pixels reports only
    // that it is not running.
    if (!texture.IsPlaying())
    {
        ErrorString("Cannot get pixels when webcam is not running");
        return false;
    }
    if (!texture.GetKeepsPixelBuffer())
    {
        ErrorString("Cannot get pixels when webcam is non-readable");
        return false;
    }
    return true;
}

// The result can be null even when CanReadPixels has passed, so each reader tests it separately;
// that case is silent, unlike the two refusals.
const uint8_t* PixelBytes(const WebCamTexture& texture)
{
    return reinterpret_cast<const uint8_t*>(texture.GetImageBuffer());
}

void WebCamTexture_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBAf* colour)
{
    WebCamTexture* texture = Camera(self);
    *colour = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    // Returning here leaves the transparent black written above as the script's answer.
    if (!CanReadPixels(*texture) || PixelBytes(*texture) == nullptr)
        return;
    // The texture's own wrap modes go along with x and y, one per axis; the block read in
    // GetPixels passes none.
    const GLTextureSettings& settings = texture->GetSettings();
    *colour = GetImagePixel(PixelBytes(*texture), texture->GetWidth(), texture->GetHeight(), TextureFormat(texture->GetBufferTextureFormat()),
        settings.m_WrapU, settings.m_WrapV, x, y);
}

MonoArray* WebCamTexture_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
{
    WebCamTexture* texture = Camera(self);
    // Both the count and the array's bytes (16 per colour) must fit 32 bits.
    const int64_t count = int64_t(blockWidth) * int64_t(blockHeight);
    // The multiplication is done in 64 bits, and the count is capped before it is multiplied by
    // 16, so neither product can overflow. A block of 12000 x 12000 has 144000000 colours, which
    // fits, but needs 2304000000 bytes, which does not, so it returns null. One negative side
    // makes the count negative and is refused too.
    if (count < 0 || count > INT32_MAX || count * int64_t(sizeof(ColorRGBAf)) > INT32_MAX)
        return nullptr;
    MonoArray* array = NewManagedColorArray(count);
    // The array is made before the camera is checked, so a refused read still returns an array of
    // the requested length, only unfilled.
    if (array == nullptr || !CanReadPixels(*texture))
        return array;
    // Two negative sides multiply to a positive count, for example -2 x -3 = 6, and get this far,
    // so each side is tested on its own. An empty block has no element 0 whose address could be
    // taken.
    if (PixelBytes(*texture) != nullptr && blockWidth > 0 && blockHeight > 0)
        GetImagePixels(PixelBytes(*texture), texture->GetWidth(), texture->GetHeight(), TextureFormat(texture->GetBufferTextureFormat()), x, y,
            blockWidth, blockHeight, static_cast<ColorRGBAf*>(GetManagedArrayElementAddress(array, 0, int(sizeof(ColorRGBAf)))));
    return array;
}

MonoArray* WebCamTexture_GetPixels32(MonoObject* self, MonoArray* colours)
{
    WebCamTexture* texture = Camera(self);
    const int32_t width = texture->GetWidth();
    const int32_t height = texture->GetHeight();
    const int64_t pixels = int64_t(width) * int64_t(height);
    if (colours != nullptr)
    {
        const uint32_t length = GetManagedArrayLength(colours);
        // A passed array must match exactly: for 640 x 480 it needs 307200 elements, and a longer
        // one is refused just like a shorter one. The comparison is in 64 bits because the length
        // is unsigned and the pixel count is a product.
        if (int64_t(length) != pixels)
        {
            ErrorString(Format("Input color array length needs to match width * height, but %d != %d * %d", int32_t(length), width, height).c_str());
            return nullptr;
        }
    }
    else
    {
        colours = NewManagedColor32Array(pixels);
        if (colours == nullptr)
            return nullptr;
    }
    // The script gets back its own array or the new one, without any pixels copied into it.
    if (!CanReadPixels(*texture) || PixelBytes(*texture) == nullptr)
        return colours;
    // This also catches a texture with no pixels: an empty array passes the length test above
    // because 0 equals 0, and pixels <= 0 then stops it before element 0 is addressed.
    if (int64_t(GetManagedArrayLength(colours)) * 4 < pixels * 4 || pixels <= 0)
    {
        ErrorString("Buffer is too small to get image data");
        return colours;
    }
    // The descriptor points straight at the managed array's storage, so ExtractImage writes the
    // pixels in place and no second copy is needed.
    ImageBuffer destination;
    destination.m_Format = TextureFormat::kRGBA32;
    destination.m_Width = width;
    destination.m_Height = height;
    // Rows are packed without padding to match the array's layout: 640 pixels of 4 bytes make 2560
    // bytes.
    destination.m_RowBytes = width * 4;
    destination.m_Data = static_cast<uint8_t*>(GetManagedArrayElementAddress(colours, 0, int(sizeof(ColorRGBA32))));
    texture->ExtractImage(destination, 0);
    return colours;
}

// The unnamed namespace keeps this type local to its source file, so the Entry of the AudioSource
// bindings does not clash with it.
struct Entry
{
    const char* name;
    const void* function;
};
// The class name is a parameter because two classes share the macro. The functions carry
// INTERNAL_CALL_ in their own names, so KAVRI_CALL(MovieTexture, INTERNAL_CALL_Play) finds
// MovieTexture_INTERNAL_CALL_Play without a row written by hand.
#define KAVRI_CALL(type, name) {"KavriEngine." #type "::" #name, reinterpret_cast<const void*>(&type##_##name)}
const Entry kMovieTextureCalls[] = {
    KAVRI_CALL(MovieTexture, get_audioClip),
    KAVRI_CALL(MovieTexture, get_loop),
    KAVRI_CALL(MovieTexture, set_loop),
    KAVRI_CALL(MovieTexture, get_duration),
    KAVRI_CALL(MovieTexture, get_isReadyToPlay),
    KAVRI_CALL(MovieTexture, INTERNAL_CALL_Play),
    KAVRI_CALL(MovieTexture, INTERNAL_CALL_Pause),
    KAVRI_CALL(MovieTexture, INTERNAL_CALL_Stop),
    KAVRI_CALL(MovieTexture, get_isPlaying),
};
// The cast in each row hides the signature, so a changed parameter list here must be matched in
// the script's declaration. A function missing from this table is never registered.
const Entry kWebCamTextureCalls[] = {
    KAVRI_CALL(WebCamTexture, Internal_CreateWebCamTexture),
    KAVRI_CALL(WebCamTexture, get_devices),
    KAVRI_CALL(WebCamTexture, get_deviceName),
    KAVRI_CALL(WebCamTexture, set_deviceName),
    KAVRI_CALL(WebCamTexture, get_requestedFPS),
    KAVRI_CALL(WebCamTexture, set_requestedFPS),
    KAVRI_CALL(WebCamTexture, get_requestedWidth),
    KAVRI_CALL(WebCamTexture, set_requestedWidth),
    KAVRI_CALL(WebCamTexture, get_requestedHeight),
    KAVRI_CALL(WebCamTexture, set_requestedHeight),
    KAVRI_CALL(WebCamTexture, get_didUpdateThisFrame),
    KAVRI_CALL(WebCamTexture, INTERNAL_CALL_Play),
    KAVRI_CALL(WebCamTexture, INTERNAL_CALL_Stop),
    KAVRI_CALL(WebCamTexture, INTERNAL_CALL_Pause),
    KAVRI_CALL(WebCamTexture, get_isPlaying),
    KAVRI_CALL(WebCamTexture, get_videoRotationAngle),
    KAVRI_CALL(WebCamTexture, get_videoVerticallyMirrored),
    KAVRI_CALL(WebCamTexture, INTERNAL_CALL_GetPixel),
    KAVRI_CALL(WebCamTexture, GetPixels),
    KAVRI_CALL(WebCamTexture, GetPixels32),
};
#undef KAVRI_CALL
}

// Each row is registered under its full name, class included, so both tables can hold a Play or a
// Stop without colliding.
void RegisterAudioVideoTextureBindings()
{
    for (const Entry& entry : kMovieTextureCalls)
        RegisterInternalCall(entry.name, entry.function);
    for (const Entry& entry : kWebCamTextureCalls)
        RegisterInternalCall(entry.name, entry.function);
}
