// GfxDeviceStereoState: the stereo transform state every device carries beside its mono
// transforms: per-eye matrices, viewports and scissor rectangles, the current eye, and two images
// of the stereo constant buffer that a device-specific sink uploads. Devices without stereo keep
// the null sink, which drops everything.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;

// Eye indices: 0 left, 1 right, 2 both (mono), which uses the slots of eye 0.
enum StereoEye : int32_t
{
    kStereoEyeLeft = 0,
    kStereoEyeRight = 1,
    kStereoEyeBoth = 2,
};

// The matrix kinds of SetStereoMatrix and GetStereoMatrix (built-in matrix parameter numbers).
enum StereoMatrixKind : int32_t
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3,
    kStereoMatrixWorldToCamera = 4,
    kStereoMatrixCameraToWorld = 5,
    kStereoMatrixCameraProjection = 16,
    kStereoMatrixCameraInverseProjection = 17,
};

// One image of the stereo constant buffer shaders read: eye 0 first, eye 1 one entry later.
struct StereoConstantImage
{
    Matrix4x4f projection[2];
    Matrix4x4f view[2];
    Matrix4x4f inverseView[2];
    Matrix4x4f viewProjection[2];
    Matrix4x4f cameraProjection[2];
    Matrix4x4f cameraInverseProjection[2];
    Matrix4x4f worldToCamera[2];
    Matrix4x4f cameraToWorld[2];
    Vector4f cameraPosition[2];
    uint8_t reserved[32];
};
static_assert(sizeof(StereoConstantImage) == 1088, "the stereo constant buffer's size");
static_assert(offsetof(StereoConstantImage, view) == 128 && offsetof(StereoConstantImage, inverseView) == 256 &&
        offsetof(StereoConstantImage, viewProjection) == 384 && offsetof(StereoConstantImage, cameraProjection) == 512 &&
        offsetof(StereoConstantImage, cameraInverseProjection) == 640 && offsetof(StereoConstantImage, worldToCamera) == 768 &&
        offsetof(StereoConstantImage, cameraToWorld) == 896 && offsetof(StereoConstantImage, cameraPosition) == 1024,
    "the offsets shaders read");

// The arguments of the device's draw operation, handed to the sink's draw.
struct StereoDrawArguments
{
    GfxBuffer* indexBuffer;
    int32_t indexSize;
    const VertexStreamSource* streams;
    int32_t streamCount;
    const DrawBuffersRange* ranges;
    int32_t rangeCount;
    VertexDeclaration* declaration;
    uint32_t channelMask;
};

class StereoConstantSink
{
public:
    StereoConstantSink() : m_Flag(0) {}
    virtual ~StereoConstantSink() {}
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual void OnScissorRectsChanging() = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void SetActiveEye(int32_t eye, bool flag) = 0;
    virtual void Reserved() = 0;
    virtual void UploadImage(int32_t imageIndex, const StereoConstantImage& image) = 0;
    virtual void UploadMatrix(int32_t imageIndex, int32_t byteOffset, const Matrix4x4f& matrix) = 0;
    virtual void UploadVector(int32_t imageIndex, int32_t byteOffset, const Vector4f& vector) = 0;
    virtual void Draw(const StereoDrawArguments& arguments, bool instancing) = 0;

protected:
    uint8_t m_Flag;
};

class NullStereoConstantSink : public StereoConstantSink
{
public:
    void SetViewport(const RectInt&) override {}
    void OnScissorRectsChanging() override {}
    void SetScissorRect(const RectInt&) override {}
    void SetActiveEye(int32_t, bool) override {}
    void Reserved() override {}
    void UploadImage(int32_t, const StereoConstantImage&) override {}
    void UploadMatrix(int32_t, int32_t, const Matrix4x4f&) override {}
    void UploadVector(int32_t, int32_t, const Vector4f&) override {}
    void Draw(const StereoDrawArguments&, bool) override {}
};

// The one null sink of the program.
StereoConstantSink& GetNullStereoConstantSink();

// Whether the loaded rendering plug-ins answer an event query (event 8 with argument 1 asks
// whether they draw both eyes themselves); installed by the player shell, false until then.
typedef bool (*RenderingPluginQueryFunction)(int32_t eventId, int32_t argument);
void SetRenderingPluginQueryFunction(RenderingPluginQueryFunction function);

inline constexpr const char* kStereoSetUnsupportedMessage = "Trying to set an unsupported stereo matrix.";
inline constexpr const char* kStereoGetUnsupportedMessage = "Trying to get an unsupported stereo matrix.";
inline constexpr const char* kStereoInvalidParamMessage = "Invalid param to SetStereoMatrix()";

class GfxDeviceStereoState
{
public:
    GfxDeviceStereoState();

    // Installs the sink (null keeps the current one) and the owner; mono mode, both eyes, eye 2.
    void Attach(StereoConstantSink* sink, GfxDevice* device);

    void ComputeStereoMatrices(int32_t eye, bool skipUpload);
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    // False (and the output untouched) for a kind that cannot be read.
    bool GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& out) const;
    void SetStereoViewport(int32_t eye, const RectInt& rect, bool skipApply);
    const RectInt& GetStereoViewport(int32_t eye) const { return m_Rects[Slot(eye)]; }
    void SetStereoScissorRects(const RectInt rects[2]);
    void SwitchEye();
    void SaveStereoGlobals();
    void RestoreStereoGlobals();
    void StereoDraw(const StereoDrawArguments& arguments);

    // Image 0 mirrors the mono transforms for devices that read the stereo buffer in mono too.
    void MirrorMonoView(const Matrix4x4f& view, const Matrix4x4f& inverseView, const Matrix4x4f& viewProjection);
    void MirrorMonoProjection(const Matrix4x4f& adjustedProjection);
    void MirrorMonoViewProjection(const Matrix4x4f& viewProjection);
    void MirrorMonoProjectionAndViewProjection(const Matrix4x4f& adjustedProjection, const Matrix4x4f& viewProjection);

    int32_t GetCurrentEye() const { return m_CurrentEye; }
    const RectInt& GetStereoScissorRect(int32_t eye) const { return m_Rects[2 + Slot(eye)]; }
    const StereoConstantImage& GetSaveArea() const { return m_SaveArea; }
    void CopyIntoSaveArea(const StereoConstantImage& image) { m_SaveArea = image; }
    const StereoConstantImage& GetImage(int32_t index) const { return m_Images[index != 0 ? 1 : 0]; }
    void CopyIntoImage(int32_t index, const StereoConstantImage& image) { m_Images[index != 0 ? 1 : 0] = image; }
    void SetDevice(GfxDevice* device) { m_Device = device; }
    void SetSink(StereoConstantSink* sink) { m_Sink = sink != nullptr ? sink : &GetNullStereoConstantSink(); }
    StereoConstantSink& GetSink() const { return *m_Sink; }
    bool GetApplyToBothEyes() const { return m_ApplyToBothEyes; }
    void SetApplyToBothEyes(bool apply) { m_ApplyToBothEyes = apply; }
    bool IsSaved() const { return m_Saved; }
    bool GetInstancing() const { return m_Instancing; }
    void SetInstancing(bool instancing) { m_Instancing = instancing; }
    void CopyFrom(const GfxDeviceStereoState& other) { *this = other; }

private:
    static int32_t Slot(int32_t eye) { return eye == kStereoEyeRight ? 1 : 0; }
    static int32_t ImageFor(int32_t eye) { return eye == kStereoEyeBoth ? 0 : 1; }
    // Stores one matrix in the per-eye slots; false when the kind cannot be stored.
    bool StoreEyeMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    void AdjustProjection(Matrix4x4f& matrix) const;

    StereoConstantImage m_Images[2];
    StereoConstantImage m_SaveArea;
    // 0, 1: the eyes' viewports; 2, 3: their scissor rectangles.
    RectInt m_Rects[4];
    Matrix4x4f m_AdjustedProjection[2];
    Matrix4x4f m_View[2];
    Matrix4x4f m_Unused[2];
    Matrix4x4f m_ViewProjection[2];
    Matrix4x4f m_CameraProjection[2];
    Matrix4x4f m_CameraInverseProjection[2];
    Matrix4x4f m_WorldToCamera[2];
    Matrix4x4f m_CameraToWorld[2];
    Matrix4x4f m_Projection[2];
    int32_t m_CurrentEye;
    StereoConstantSink* m_Sink;
    GfxDevice* m_Device;
    bool m_ApplyToBothEyes;
    bool m_Saved;
    bool m_Instancing;
};
