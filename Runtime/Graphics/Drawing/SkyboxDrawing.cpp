// The sky meshes (built on first use, kept for the life of the device), the matrices that put them
// at an infinite distance, the sky's lighting state and the pass selection.
#include "Runtime/Graphics/Drawing/SkyboxDrawing.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightShaderConstants.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Graphics/Lighting/Skybox.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Meshes/SkyboxCube.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cmath>

namespace
{
// The members must keep the order and sizes of the packed layout that GetSphereFormat builds: 12
// bytes of position, 4 of colour and 12 of texture coordinate make the 28-byte stride that
// DrawRange is given.
struct SkySphereVertex
{
    Vector3f position;
    uint32_t color;
    Vector3f texCoord;
};
static_assert(sizeof(SkySphereVertex) == kSkyboxSphereStride, "position, colour and a three-component texture coordinate");

// State shared by both meshes. A null pointer means not made yet, and each vertex count is
// meaningful only once its buffer has been built, so fetch the buffer before reading the count.
struct SkyMeshes
{
    GfxBuffer* cube = nullptr;
    GfxBuffer* sphere = nullptr;
    // The device the buffers were made on: another device needs its own.
    GfxDevice* device = nullptr;
    // Comes from the vertex format registry; this code only forgets the pointer and does not
    // delete the format.
    VertexFormat* sphereFormat = nullptr;
    int32_t cubeVertexCount = 0;
    int32_t sphereVertexCount = 0;
};
SkyMeshes s_Meshes;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Position, colour and the first texture coordinate.
constexpr uint32_t kSkyChannels = 0xD;
// The devices here report no depth factor of their own.
constexpr float kDeviceDepthFactor = 1.0f;

// The average of two unit vectors lies inside the sphere, so it is pushed back out to length 1:
// (0, 1, 0) and (1, 0, 0) average to (0.5, 0.5, 0) and give (0.7071, 0.7071, 0). Opposite points
// would average to zero, which has no direction; the callers pass only the ends of triangle edges.
Vector3f Midpoint(const Vector3f& a, const Vector3f& b) { return Normalize(a * 0.5f + b * 0.5f); }

void Emit(dynamic_array<Vector3f>& out, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

// A triangle near the horizon split into three along its shorter diagonal.
void RefineTriangle(const Vector3f* corners, dynamic_array<Vector3f>& out)
{
    const Vector3f& p0 = corners[0];
    const Vector3f& p1 = corners[1];
    const Vector3f& p2 = corners[2];
    const float d01 = std::fabs(p1.y - p0.y);
    const float d12 = std::fabs(p1.y - p2.y);
    const float d02 = std::fabs(p2.y - p0.y);
    // Here a is the corner facing the flattest edge, and p and s are that edge's ends. With
    // heights 0, 0.01 and 0.2, d01 is the smallest, so a is p2, p is p1 and s is p0. Each case is
    // a rotation of the corners, which keeps the winding, and ties end in the last case.
    Vector3f p, a, s;
    // The apex is the corner opposite the edge whose ends differ least in height.
    if (d12 > d01 && d02 > d01)
        p = p1, a = p2, s = p0;
    else if (d01 > d12 && d02 > d12)
        p = p2, a = p0, s = p1;
    else
        p = p0, a = p1, s = p2;
    // Only the two edges that meet at a are halved, so the triangle is cut across its height and
    // the flattest edge stays whole.
    const Vector3f m1 = Midpoint(a, s);
    const Vector3f m2 = Midpoint(p, a);
    Emit(out, a, m1, m2);
    // Below the small top triangle remains the quad m1, s, p, m2. It is cut along m1-p when that
    // is the shorter diagonal, otherwise along m2-s, and both cuts keep the winding of the source
    // triangle.
    if (SqrMagnitude(m2 - s) > SqrMagnitude(m1 - p))
    {
        Emit(out, m1, s, p);
        Emit(out, m2, m1, p);
    }
    else
    {
        Emit(out, m2, m1, s);
        Emit(out, m2, s, p);
    }
}

GfxBuffer* CreateStaticVertexBuffer(GfxDevice& device, const void* data, uint32_t size)
{
    GfxBufferDesc desc = {};
    desc.size = size;
    // The vertex-buffer flag: a static buffer filled once.
    desc.target = 1;
    return device.CreateBuffer(desc, data, 0);
}

// The buffers belong to the device that made them; a new device (or none) starts again.
bool EnsureDevice(GfxDevice& device)
{
    if (s_Meshes.device == &device)
        return true;
    // Only the pointers are dropped here. Nothing is deleted, because the old buffers cannot be
    // released through a different device.
    s_Meshes = SkyMeshes();
    s_Meshes.device = &device;
    return true;
}

GfxBuffer* GetCubeBuffer(GfxDevice& device)
{
    EnsureDevice(device);
    // The cache test is on the pointer, so a creation that returned null is tried again on the
    // next call.
    if (s_Meshes.cube == nullptr)
    {
        s_Meshes.cube = CreateStaticVertexBuffer(device, kSkyboxCubeVertices, uint32_t(sizeof(kSkyboxCubeVertices)));
        s_Meshes.cubeVertexCount = kSkyboxCubeVertexCount;
    }
    return s_Meshes.cube;
}

VertexFormat* GetSphereFormat()
{
    if (s_Meshes.sphereFormat == nullptr)
        if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
        {
            VertexChannelFormats formats = kDefaultVertexChannelFormats;
            // SkySphereVertex stores a three-component texture coordinate, so this channel is set
            // to three floats explicitly; any other count would shift the layout away from the
            // 28-byte vertices.
            formats.channels[kShaderChannelTexCoord0] = ChannelFormat{kVertexFormatFloat, 3};
            VertexChannelLayout layout = {};
            BuildPackedVertexLayout(kSkyChannels, formats, layout);
            s_Meshes.sphereFormat = registry->FindOrCreateFormat(layout);
        }
    return s_Meshes.sphereFormat;
}

GfxBuffer* GetSphereBuffer(GfxDevice& device)
{
    EnsureDevice(device);
    if (s_Meshes.sphere == nullptr)
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        BuildSkyboxSphere(positions);
        dynamic_array<SkySphereVertex> vertices(kMemTempAlloc);
        // The elements start out uninitialized, which is fine only because the loop below writes
        // every one. Position doubles as texture coordinate: on a unit sphere round the origin it
        // is also the view direction.
        vertices.resize_uninitialized(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
            vertices[i] = SkySphereVertex{positions[i], kWhite, positions[i]};
        s_Meshes.sphere = CreateStaticVertexBuffer(device, vertices.data(), uint32_t(vertices.size() * sizeof(SkySphereVertex)));
        s_Meshes.sphereVertexCount = int32_t(vertices.size());
    }
    return s_Meshes.sphere;
}

// Draws a non-indexed triangle list from one stream. The channels value is what ApplyPass
// returned, with -1 meaning the pass could not be applied; a missing buffer or format likewise
// makes this draw nothing.
void DrawRange(GfxDevice& device, GfxBuffer* buffer, uint32_t stride, uint32_t firstVertex, uint32_t vertexCount, VertexFormat* format, int32_t channels)
{
    if (buffer == nullptr || format == nullptr || channels == -1)
        return;
    VertexDeclaration* declaration = format->LookUpDeclaration(uint32_t(channels), nullptr, 0);
    const VertexStreamSource stream = {buffer, stride};
    DrawBuffersRange range = {};
    range.topology = 0;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    range.instanceCount = 1;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, kSkyChannels);
}

// Returns null when there is no runtime shader or the selected index is out of range, and the draw
// functions then draw nothing.
SubShader* ActiveSubShader(Shader& shader)
{
    RuntimeShader* runtime = shader.GetRuntimeShader();
    const int32_t index = shader.GetSelectedSubShaderIndex();
    if (runtime == nullptr || index < 0 || index >= runtime->GetSubShaderCount())
        return nullptr;
    return &runtime->GetSubShader(index);
}

// This list is wider than the one in IsSpherePass: a forward-add or prepass pass sends a six-pass
// sky to the sphere, but is not drawn there itself.
bool IsLitPassType(int32_t type)
{
    return type == kPassVertex || type == kPassForwardBase || type == kPassForwardAdd || type == kPassPrepassBase || type == kPassPrepassFinal;
}

// Some subshader has a pass that lights the object: such skies take the sphere.
bool HasLitPass(Shader& shader)
{
    // Every subshader is searched, not just the selected one, so a lit pass in an unselected
    // subshader also moves the sky to the sphere.
    RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr)
        return false;
    for (int32_t s = 0; s < runtime->GetSubShaderCount(); ++s)
    {
        const SubShader& subShader = runtime->GetSubShader(s);
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
            if (IsLitPassType(subShader.GetPass(p)->GetState().GetLightModeIndex()))
                return true;
    }
    return false;
}

bool IsSpherePass(const ShaderPass& pass)
{
    const int32_t type = pass.GetState().GetLightModeIndex();
    return pass.GetType() == kShaderPassNormal && (type == kPassAlways || type == kPassVertex || type == kPassForwardBase);
}
} // namespace

void BuildSkyboxSphere(dynamic_array<Vector3f>& out)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    // Eight triangles, four round each pole, all wound so that (b - a) x (c - a) points towards
    // the centre. The later splits rely on this and preserve it.
    const Vector3f octahedron[24] = {up, nz, px, up, px, pz, up, pz, nx, up, nx, nz, down, pz, px, down, px, nz, down, nz, nx, down, nx, pz};
    dynamic_array<Vector3f> current(kMemTempAlloc);
    for (const Vector3f& v : octahedron)
        current.push_back(Normalize(v));
    dynamic_array<Vector3f> next(kMemTempAlloc);
    // Each round turns one triangle into four: 8, 32, 128, then 512 triangles, or 1,536 vertices.
    for (int round = 0; round < 3; ++round)
    {
        next.clear();
        for (size_t t = 0; t + 2 < current.size(); t += 3)
        {
            const Vector3f a = current[t], b = current[t + 1], c = current[t + 2];
            const Vector3f ab = Midpoint(a, b), bc = Midpoint(b, c), ca = Midpoint(c, a);
            Emit(next, a, ab, ca);
            Emit(next, ab, b, bc);
            Emit(next, bc, ca, ab);
            Emit(next, c, ca, bc);
        }
        std::swap(current, next);
    }
    // A split adds two triangles. The two passes go from 512 to 1,680 triangles, the 5,040
    // vertices of kSkyboxSphereVertexCount, so changing a limit or the round count changes that
    // constant too.
    for (float limit : {0.5f, 0.25f})
    {
        next.clear();
        for (size_t t = 0; t + 2 < current.size(); t += 3)
        {
            // This pointer into current stays valid because both branches append to next only.
            const Vector3f* corners = &current[t];
            // The corner farthest from the horizon decides. Heights 0.1, 0.3 and 0.6 give 0.6,
            // above the first limit of 0.5, so that triangle is kept whole; 0.1, 0.2 and 0.5 is
            // split, as the test is strict.
            const float highest = std::max(std::fabs(corners[0].y), std::max(std::fabs(corners[1].y), std::fabs(corners[2].y)));
            if (highest > limit)
                Emit(next, corners[0], corners[1], corners[2]);
            else
                RefineTriangle(corners, next);
        }
        std::swap(current, next);
    }
    out.assign(current.begin(), current.end());
}

void SetupSkyboxLighting(Camera& camera, GfxDevice& device)
{
    (void)camera;
    // These defaults hold when there is no sun: a direction of (0, 0, -1) with a black colour.
    Vector3f direction(0.0f, 0.0f, -1.0f);
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
    const RenderSettings* settings = GetRenderSettings();
    if (Light* sun = settings != nullptr ? settings->GetSun() : nullptr)
    {
        if (const Transform* transform = sun->GetTransform())
            direction = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
        // Captures of probes see the sky without the sun's colour.
        if (GetReflectionProbeCaptureCount() == 0 && sun->GetSharedData() != nullptr)
            color = sun->GetSharedData()->m_ShaderColor;
    }
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // The w of 0 marks a direction rather than a position. The vector points towards the light,
    // against its forward axis, so a sun turned half way round y gives (0, 0, 1).
    values.vectors[kShaderVecWorldSpaceLightPos0] = Vector4f(direction.x, direction.y, direction.z, 0.0f);
    values.vectors[kShaderVecMainLightColor0] = Vector4f(color.r, color.g, color.b, color.a);
    values.dirty = 1;
    ShaderPassContext& state = GetDefaultPassContext();
    // Zero lights and a cleared probe overwrite what earlier draws may have left. DrawSkybox
    // restores only matrices, so these lighting values stay in place after the sky.
    SetupVertexLitLights(0, nullptr, state);
    SphericalHarmonicsL2 none;
    none.Clear();
    SetAmbientProbeConstants(values, state, none, false);
}

void DrawSkyboxSphere(Material* material)
{
    GfxDevice* device = GetGfxDevice();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    SubShader* subShader = shader != nullptr ? ActiveSubShader(*shader) : nullptr;
    if (device == nullptr || subShader == nullptr)
        return;
    // Must come before the draws, since building the buffer also fills in the sphereVertexCount
    // read in the loop.
    GfxBuffer* buffer = GetSphereBuffer(*device);
    VertexFormat* format = GetSphereFormat();
    for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
    {
        ShaderPass* pass = subShader->GetPass(p);
        if (!IsSpherePass(*pass))
            continue;
        // A pass that fails to apply is skipped on its own; the remaining passes are still drawn.
        const int32_t channels = material->ApplyPass(pass, &GetDefaultPassContext(), shader, p, true);
        if (channels == -1)
            continue;
        DrawRange(*device, buffer, kSkyboxSphereStride, 0, uint32_t(s_Meshes.sphereVertexCount), format, channels);
    }
}

void DrawSkyboxCubeFace(Material* material, int32_t face)
{
    GfxDevice* device = GetGfxDevice();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    SubShader* subShader = shader != nullptr ? ActiveSubShader(*shader) : nullptr;
    if (device == nullptr || subShader == nullptr || face < 0 || face >= 6 || face >= subShader->GetPassCount())
        return;
    GfxBuffer* buffer = GetCubeBuffer(*device);
    ShaderPass* pass = subShader->GetPass(face);
    if (pass->GetType() != kShaderPassNormal)
        return;
    const int32_t channels = material->ApplyPass(pass, &GetDefaultPassContext(), shader, face, true);
    if (channels == -1)
        return;
    // Each face owns six consecutive vertices, two triangles: face 4 starts at vertex 24 and ends
    // at 29.
    DrawRange(*device, buffer, kSkyboxCubeStride, uint32_t(6 * face), 6, GetSkyboxVertexFormat().format, channels);
}

void DrawSkybox(Material* material, Camera& camera)
{
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    // Restores the matrices when it goes out of scope, so it has to be created before the first
    // matrix is changed.
    DeviceMatricesBackup saved(*device);
    const float farClip = camera.GetFarClipPlane();
    const Vector3f position = camera.GetPosition();
    const VRDeviceInterface* vr = GetVRDevice();
    Matrix4x4f world;
    if (camera.GetStereoEnabled() && vr != nullptr && vr->IsActive() && !vr->UseMonoSkybox())
    {
        // Inside the far plane's sphere: each eye's own matrices stay.
        const float scale = farClip * 0.99f * 0.57735026f;
        world.SetScale(Vector3f(scale, scale, scale));
        world.Get(0, 3) = position.x;
        world.Get(1, 3) = position.y;
        world.Get(2, 3) = position.z;
    }
    else
    {
        // Ten times the far distance would be clipped by the camera's usual projection, so this
        // branch depends on the replacement projection set below.
        const float scale = farClip * 10.0f;
        world.SetScale(Vector3f(scale, scale, scale));
        world.Get(0, 3) = position.x;
        world.Get(1, 3) = position.y;
        world.Get(2, 3) = position.z;
        const float nearClip = camera.GetNearClipPlane() * 0.01f;
        // The depth terms below are written over the identity as well, so w grows with distance
        // and an orthographic camera also sees a perspective sky.
        Matrix4x4f projection;
        if (camera.GetOrthographic())
            projection.SetIdentity();
        else
            camera.GetProjectionMatrixWithNear(nearClip, projection);
        // An infinite far plane, pulled in by epsilon so the sky never fails the depth test there.
        const float epsilon = 1e-6f * kDeviceDepthFactor;
        // For a near plane of 0.5, nearClip is 0.005. A point 2,000 ahead gets z of about 1999.988
        // and w of 2000, a depth near 0.999994; however far it goes, the depth stays below 1 -
        // epsilon.
        projection.Get(2, 2) = epsilon - 1.0f;
        projection.Get(3, 2) = -1.0f;
        projection.Get(2, 3) = (epsilon - 2.0f) * nearClip;
        device->SetProjectionMatrix(projection);
        device->UpdateViewProjectionMatrix();
    }
    device->SetWorldMatrix(world);
    // Has to run before the draw, because the passes are applied inside DrawSkyboxMaterial.
    SetupSkyboxLighting(camera, *device);
    DrawSkyboxMaterial(material);
}

void DrawSkyboxMaterial(Material* material)
{
    if (material == nullptr)
        return;
    // A material without a shader takes the sphere branch, where DrawSkyboxSphere returns without
    // drawing.
    Shader* shader = material->GetShader();
    if (shader == nullptr || HasLitPass(*shader) || material->GetPassCount() != 6)
        DrawSkyboxSphere(material);
    else
        for (int32_t face = 0; face < 6; ++face)
            DrawSkyboxCubeFace(material, face);
}

Material* GetCameraSkyboxComponentMaterial(Camera& camera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(Skybox::GetTypeRecord()) : nullptr;
    // A disabled Skybox counts the same as none. The casts hold because the component was looked
    // up by Skybox's own type record.
    if (component == nullptr || !static_cast<Skybox*>(component)->GetEnabled())
        return nullptr;
    return static_cast<Material*>(static_cast<Skybox*>(component)->GetMaterial());
}

Material* GetSceneSkyboxMaterial()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? static_cast<Material*>(settings->GetSkyboxMaterial()) : nullptr;
}

void ReleaseSkyboxBuffers()
{
    s_Meshes.sphereFormat = nullptr;
    GfxDevice* device = GetGfxDevice();
    // Buffers made on another device are not deleted through this one, only forgotten by the reset
    // at the end, which also clears the device so that the next draw starts afresh.
    if (device != nullptr && device == s_Meshes.device)
    {
        if (s_Meshes.cube != nullptr)
            device->DeleteBuffer(s_Meshes.cube);
        if (s_Meshes.sphere != nullptr)
            device->DeleteBuffer(s_Meshes.sphere);
    }
    s_Meshes = SkyMeshes();
}
