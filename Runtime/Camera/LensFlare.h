// Lens flares: the flare asset, the lens flare source component, the camera's flare layer, and
// the global flare manager that fades each source per camera and builds the flare quads.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Camera;
class Transform;

struct FlareElement
{
    uint32_t m_ImageIndex;
    float m_Position;
    float m_Size;
    ColorRGBAf m_Color;
    uint8_t m_UseLightColor;
    uint8_t m_Rotate;
    uint8_t m_Zoom;
    uint8_t m_Fade;

    static const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

static_assert(sizeof(FlareElement) == 32, "a flare element is stored as it lies in memory");

class Flare : public NamedObject
{
public:
    explicit Flare(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<FlareElement> m_Elements;
    int32_t m_FlareTexture; // instance id of the texture holding the images
    int32_t m_TextureLayout;
    bool m_UseFog;
};

class LensFlare : public Behaviour
{
public:
    explicit LensFlare(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    void OnLoaded() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    void SetBrightness(float brightness);
    void SetFadeSpeed(float fadeSpeed);
    void SetColor(const ColorRGBAf& color);
    void SetFlare(Flare* flare);
    float GetBrightness() const { return m_Brightness; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    int32_t GetFlare() const { return m_Flare; }
    int32_t GetHandle() const { return m_Handle; }

    int32_t m_Flare;
    ColorRGBAf m_Color;
    float m_Brightness;
    float m_FadeSpeed;
    uint32_t m_IgnoreLayers;
    bool m_Directional;

private:
    void PushSettings();
    int32_t m_Handle;
};

class FlareLayer : public Behaviour
{
public:
    explicit FlareLayer(MemLabel label) : Behaviour(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    void AddToManager() override;
    void RemoveFromManager() override;
};

struct FlareEntry
{
    ColorRGBAf color;
    Vector3f position;
    int32_t flareId;
    Transform* transform;
    uint32_t layerMask;
    uint32_t ignoreLayers;
    float brightness;
    float fadeSpeed;
    uint8_t directional;
    uint8_t inUse;
};

// The vertex of a flare quad: position, colour bytes r g b a, first texture coordinate.
struct FlareVertex
{
    Vector3f position;
    uint8_t color[4];
    Vector2f uv;
};

static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

inline constexpr uint32_t kFlareVertexChannelMask = 13;
inline constexpr int32_t kFlareVisibilityBatchSize = 10;

// The rectangle of one image in texture coordinates, v measured from the top.
struct FlareImageRect
{
    float uMin, vMin, uMax, vMax;
};

FlareImageRect GetFlareImageRect(int32_t layout, uint32_t image, float halfTexelX, float halfTexelY);

// One source's fade after a visibility step: in at fadeSpeed per second, out at half that rate.
float StepFlareFade(float fade, float target, float fadeSpeed, float deltaTime);

// What the geometry of one flare is built from; the elements follow it in the render block.
struct FlareDrawRecord
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    float intensity;
    ColorRGBAf color;
    int32_t textureLayout;
    float fogDensity;
    float directionalDepth;
    uint8_t directional;
    uint8_t useFog;
    Vector3f position;
    float halfTexelX;
    float halfTexelY;
    int32_t elementCount;
    uint8_t stereo;
    bool linearColorSpace;
    Vector3f cameraUp; // the camera's world up axis, for stereo billboards
    const FlareElement* Elements() const { return reinterpret_cast<const FlareElement*>(this + 1); }
};

// Writes 4 vertices per element of the record, in element order.
void BuildFlareVertices(const FlareDrawRecord& record, FlareVertex* out);

// The frame's delta time; 1 while none is installed (outside play mode).
typedef float (*FlareDeltaTimeFunction)();
void SetFlareDeltaTimeFunction(FlareDeltaTimeFunction function);

// The scene's fog density while fog is on, else 0; 0 while none is installed.
typedef float (*FlareFogDensityFunction)();
void SetFlareFogDensityFunction(FlareFogDensityFunction function);
float GetFlareFogDensity();
float GetFlareDeltaTime();

class FlareManager;
// Draws the manager's flares for the current camera; the drawing layer installs it.
typedef void (*FlareRenderFunction)(FlareManager& manager, const Matrix4x4f& worldToCamera);
void SetFlareRenderFunction(FlareRenderFunction function);

class FlareManager
{
public:
    explicit FlareManager(MemLabel label);
    ~FlareManager();

    int32_t AddFlare();
    void UpdateFlare(int32_t handle, Flare* flare, Transform* transform, uint8_t directional, float brightness,
        const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers);
    void DeleteFlare(int32_t handle);
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void UpdateVisibility();
    void RenderFlares(const Matrix4x4f& worldToCamera);

    size_t GetEntryCount() const { return m_Entries.size(); }
    FlareEntry& GetEntry(int32_t handle) { return m_Entries[size_t(handle)]; }
    // Null for a camera without a fade vector.
    dynamic_array<float>* GetCameraFades(Camera* camera);
    // Built by the drawing layer from the graphics settings.
    class Material*& GetMaterialSlot() { return m_Material; }

private:
    // Ordered by camera address, as a map would be.
    struct CameraFades
    {
        Camera* camera;
        dynamic_array<float>* fades;
    };
    CameraFades* FindCamera(Camera* camera);

    dynamic_array<CameraFades> m_CameraFades;
    dynamic_array<FlareEntry> m_Entries;
    class Material* m_Material;
    MemLabel m_Label;
};

FlareManager& GetFlareManager();
