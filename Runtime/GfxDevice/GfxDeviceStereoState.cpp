// The stereo transform state: per-eye matrices, the two constant-buffer images and their uploads.
#include "Runtime/GfxDevice/GfxDeviceStereoState.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
// Keeps each eye's matrices twice: as plain members that GetStereoMatrix reads back, and inside
// m_Images, the constant-buffer images whose changed parts go to the sink at their byte offsets.
// SetStereoMatrix stores the member first, then writes the image and uploads it. Viewports and
// scissor rectangles are kept per eye too, so SwitchEye can apply the other eye's set while
// StereoDraw draws twice. The mono mirrors write straight into image 0, and the GfxDevice methods
// at the end forward to this state.
NullStereoConstantSink s_NullSink;
RenderingPluginQueryFunction s_PluginQuery = nullptr;

int32_t Offset(size_t base, int32_t slot, size_t entrySize)
{
    // Assumes that the entries of both slots lie next to each other: slot 1 of an array of 64-byte
    // matrices starts 64 bytes after its base.
    return int32_t(base + size_t(slot) * entrySize);
}
}

StereoConstantSink& GetNullStereoConstantSink()
{
    return s_NullSink;
}

void SetRenderingPluginQueryFunction(RenderingPluginQueryFunction function)
{
    s_PluginQuery = function;
}

// Starts on the shared null sink, so uploads and draws have a target before Attach is called.
GfxDeviceStereoState::GfxDeviceStereoState()
    : m_CurrentEye(kStereoEyeBoth), m_Sink(&s_NullSink), m_Device(nullptr), m_ApplyToBothEyes(false), m_Saved(false), m_Instancing(true)
{
    // The images stay zero until written while the per-eye members below become identity, so the
    // two view-projection products differ until both projection and view have been set.
    std::memset(static_cast<void*>(m_Images), 0, sizeof(m_Images));
    std::memset(static_cast<void*>(&m_SaveArea), 0, sizeof(m_SaveArea));
    // Four rectangles: entries 0 and 1 are the viewports, 2 and 3 the scissor rectangles, both by
    // eye slot.
    std::memset(static_cast<void*>(m_Rects), 0, sizeof(m_Rects));
    for (int eye = 0; eye < 2; ++eye)
    {
        m_AdjustedProjection[eye] = m_View[eye] = m_Unused[eye] = m_ViewProjection[eye] = Matrix4x4f::identity;
        m_CameraProjection[eye] = m_CameraInverseProjection[eye] = Matrix4x4f::identity;
        m_WorldToCamera[eye] = m_CameraToWorld[eye] = m_Projection[eye] = Matrix4x4f::identity;
    }
}

// A null sink keeps the current one, whereas a null device is stored and turns off the
// device-dependent steps. Matrices, images and rectangles carry over; stereo mode, current eye,
// target mask and the saved flag start afresh.
void GfxDeviceStereoState::Attach(StereoConstantSink* sink, GfxDevice* device)
{
    if (sink != nullptr)
        m_Sink = sink;
    m_Device = device;
    if (m_Device != nullptr)
        m_Device->SetStereoMode(0);
    m_CurrentEye = kStereoEyeBoth;
    // Bit 1 is eye slot 0 and bit 2 is slot 1, so 3 targets both.
    if (m_Device != nullptr)
        m_Device->SetStereoTargetMask(3);
    m_Saved = false;
}

// Changes the matrix in place, so callers pass a copy and keep the original. With neither a
// backend nor an attached device the matrix stays as it was.
void GfxDeviceStereoState::AdjustProjection(Matrix4x4f& matrix) const
{
    // The adjustment is the backend's, with the flags of the mono projection.
    GfxDevice* backend = GetBackendGfxDevice();
    GfxDevice* adjuster = backend != nullptr ? backend : m_Device;
    if (adjuster == nullptr)
        return;
    // The invert flag comes from the attached device even when the backend does the adjusting.
    const bool invert = m_Device != nullptr && m_Device->GetInvertProjectionMatrix();
    adjuster->AdjustProjectionMatrixForDevice(matrix, GetGraphicsCaps().usesMinusOneToOneClipDepth, invert);
}

// Makes two products, one from the per-eye members and one from the image's own matrices. With
// skipUpload only the first is refreshed, and both the image and the sink keep their former
// view-projection.
void GfxDeviceStereoState::ComputeStereoMatrices(int32_t eye, bool skipUpload)
{
    const int32_t e = Slot(eye);
    MultiplyMatrices4x4Scalar(m_AdjustedProjection[e], m_View[e], m_ViewProjection[e]);
    if (skipUpload)
        return;
    const int32_t imageIndex = ImageFor(eye);
    StereoConstantImage& image = m_Images[imageIndex];
    MultiplyMatrices4x4Scalar(image.projection[e], image.view[e], image.viewProjection[e]);
    m_Sink->UploadMatrix(imageIndex, Offset(offsetof(StereoConstantImage, viewProjection), e, sizeof(Matrix4x4f)), image.viewProjection[e]);
}

bool GfxDeviceStereoState::StoreEyeMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    const int32_t e = Slot(eye);
    switch (kind)
    {
        case kStereoMatrixProjection:
            // Both forms are kept: the matrix as given for reading back, and the adjusted one for
            // the view-projection product. That product is not remade here, so it follows a new
            // projection only after the next view or a call to ComputeStereoMatrices.
            m_Projection[e] = matrix;
            m_AdjustedProjection[e] = matrix;
            AdjustProjection(m_AdjustedProjection[e]);
            return true;
        case kStereoMatrixView:
            m_View[e] = matrix;
            ComputeStereoMatrices(eye, false);
            return true;
        case kStereoMatrixWorldToCamera: m_WorldToCamera[e] = matrix; return true;
        case kStereoMatrixCameraToWorld: m_CameraToWorld[e] = matrix; return true;
        case kStereoMatrixCameraProjection: m_CameraProjection[e] = matrix; return true;
        case kStereoMatrixCameraInverseProjection: m_CameraInverseProjection[e] = matrix; return true;
        default: return false;
    }
}

// An unsupported kind reports two errors, one from the per-eye store and one from the image
// switch, and changes nothing. View-projection is such a kind: it can be read but not set, being
// derived.
void GfxDeviceStereoState::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    const int32_t e = Slot(eye);
    // Per-eye matrices first.
    if (!StoreEyeMatrix(eye, kind, matrix))
        ErrorString(kStereoSetUnsupportedMessage);
    // With the option on, a view given for both eyes is also stored under left and right, so
    // reading either eye returns it.
    if (m_ApplyToBothEyes && eye == kStereoEyeBoth && kind == kStereoMatrixView)
    {
        StoreEyeMatrix(kStereoEyeLeft, kStereoMatrixView, matrix);
        StoreEyeMatrix(kStereoEyeRight, kStereoMatrixView, matrix);
    }

    // Then the image the eye's shaders read.
    const int32_t imageIndex = ImageFor(eye);
    StereoConstantImage& image = m_Images[imageIndex];
    const size_t kMatrix = sizeof(Matrix4x4f);
    switch (kind)
    {
        case kStereoMatrixProjection:
        {
            image.projection[e] = matrix;
            // Adjusts the image's copy, so shaders get the device's projection while
            // GetStereoMatrix goes on returning the one passed in.
            AdjustProjection(image.projection[e]);
            m_Sink->UploadMatrix(imageIndex, Offset(offsetof(StereoConstantImage, projection), e, kMatrix), image.projection[e]);
            break;
        }
        case kStereoMatrixView:
        {
            image.view[e] = matrix;
            // Derived here instead of being passed in, which keeps view and inverse view in step.
            // The view has to be affine for this inverse to hold.
            Matrix4x4f::InvertAffine(matrix, image.inverseView[e]);
            m_Sink->UploadMatrix(imageIndex, Offset(offsetof(StereoConstantImage, view), e, kMatrix), image.view[e]);
            m_Sink->UploadMatrix(imageIndex, Offset(offsetof(StereoConstantImage, inverseView), e, kMatrix), image.inverseView[e]);
            m_Sink->UploadMatrix(imageIndex, Offset(offsetof(StereoConstantImage, viewProjection), e, kMatrix), image.viewProjection[e]);
            // Has to follow the write to image.view, because the image's product is made from the
            // image's own matrices; the call inside StoreEyeMatrix ran while the image still held
            // the former view.
            ComputeStereoMatrices(eye, false);
            break;
        }
        // The camera matrices are stored and uploaded as given, without the device adjustment that
        // the projection gets.
        case kStereoMatrixCameraProjection:
            image.cameraProjection[e] = matrix;
            m_Sink->UploadMatrix(imageIndex, Offset(offsetof(StereoConstantImage, cameraProjection), e, kMatrix), matrix);
            break;
        case kStereoMatrixCameraInverseProjection:
            image.cameraInverseProjection[e] = matrix;
            m_Sink->UploadMatrix(imageIndex, Offset(offsetof(StereoConstantImage, cameraInverseProjection), e, kMatrix), matrix);
            break;
        case kStereoMatrixWorldToCamera:
            image.worldToCamera[e] = matrix;
            m_Sink->UploadMatrix(imageIndex, Offset(offsetof(StereoConstantImage, worldToCamera), e, kMatrix), matrix);
            break;
        case kStereoMatrixCameraToWorld:
        {
            image.cameraToWorld[e] = matrix;
            // Elements 12 to 14 hold the translation of the column-major matrix, so a camera at
            // (1, 2, 3) gives (1, 2, 3, 1).
            image.cameraPosition[e] = Vector4f(matrix[12], matrix[13], matrix[14], 1.0f);
            m_Sink->UploadMatrix(imageIndex, Offset(offsetof(StereoConstantImage, cameraToWorld), e, kMatrix), matrix);
            m_Sink->UploadVector(imageIndex, Offset(offsetof(StereoConstantImage, cameraPosition), e, sizeof(Vector4f)), image.cameraPosition[e]);
            break;
        }
        default:
            ErrorString(kStereoInvalidParamMessage);
            break;
    }
}

// On an unsupported kind it logs an error, returns false and leaves out untouched, so callers must
// check the result. The projection comes back unadjusted but the view-projection was built from
// the adjusted one, so multiplying the returned projection and view need not reproduce it.
bool GfxDeviceStereoState::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& out) const
{
    const int32_t e = Slot(eye);
    switch (kind)
    {
        case kStereoMatrixProjection: out = m_Projection[e]; return true;
        case kStereoMatrixView: out = m_View[e]; return true;
        case kStereoMatrixViewProjection: out = m_ViewProjection[e]; return true;
        case kStereoMatrixWorldToCamera: out = m_WorldToCamera[e]; return true;
        case kStereoMatrixCameraToWorld: out = m_CameraToWorld[e]; return true;
        case kStereoMatrixCameraProjection: out = m_CameraProjection[e]; return true;
        case kStereoMatrixCameraInverseProjection: out = m_CameraInverseProjection[e]; return true;
        default:
            ErrorString(kStereoGetUnsupportedMessage);
            return false;
    }
}

void GfxDeviceStereoState::SetStereoViewport(int32_t eye, const RectInt& rect, bool skipApply)
{
    // Recorded even when not applied, since SwitchEye sends it later.
    m_Rects[Slot(eye)] = rect;
    if (skipApply || m_Device == nullptr)
        return;
    // Stereo mode 1 draws the eyes one after the other, so just the current eye's rectangle may
    // reach the sink now.
    if (m_Device->GetStereoMode() == 1 && eye == m_CurrentEye)
        m_Sink->SetViewport(m_Rects[Slot(eye)]);
}

// Reads two rectangles, slot 0 first. The sink is told before they change; the current eye's is
// applied at once and the other waits for SwitchEye.
void GfxDeviceStereoState::SetStereoScissorRects(const RectInt rects[2])
{
    m_Sink->OnScissorRectsChanging();
    m_Rects[2] = rects[0];
    m_Rects[3] = rects[1];
    m_Sink->SetScissorRect(m_Rects[2 + Slot(m_CurrentEye)]);
}

void GfxDeviceStereoState::SwitchEye()
{
    // Left goes to right; right and both go to left, so a switch from both starts with the left
    // eye.
    m_CurrentEye = m_CurrentEye == kStereoEyeLeft ? kStereoEyeRight : kStereoEyeLeft;
    m_Sink->SetViewport(m_Rects[Slot(m_CurrentEye)]);
    if (m_Device != nullptr && m_Device->IsScissorEnabled())
        m_Sink->SetScissorRect(m_Rects[2 + Slot(m_CurrentEye)]);
    m_Sink->SetActiveEye(m_CurrentEye, true);
}

// Saves image 1 alone, neither image 0 nor the per-eye members. There is one save area, so a
// second save replaces the first and saves do not nest.
void GfxDeviceStereoState::SaveStereoGlobals()
{
    m_SaveArea = m_Images[1];
    m_Saved = true;
}

// Must follow a save: before the first one the save area is all zero. The whole image is uploaded
// because each part of it may have changed since.
void GfxDeviceStereoState::RestoreStereoGlobals()
{
    m_Images[1] = m_SaveArea;
    m_Sink->UploadImage(1, m_SaveArea);
    m_Saved = false;
}

void GfxDeviceStereoState::StereoDraw(const StereoDrawArguments& arguments)
{
    const int32_t mode = m_Device != nullptr ? m_Device->GetStereoMode() : 0;
    switch (mode)
    {
        case 0:
        case 3:
            m_Sink->Draw(arguments, false);
            break;
        case 2:
            // One draw covers both eyes here, with the instancing choice passed on to the sink.
            m_Sink->Draw(arguments, m_Instancing);
            break;
        case 1:
        {
            // The device cannot be null in this case, because without one the mode is taken as 0.
            const int32_t mask = m_Device->GetStereoTargetMask();
            // When both eyes are targeted and the plugin query, if set, answers yes, a single draw
            // replaces the pair and the current eye stays.
            if (mask == 3 && s_PluginQuery != nullptr && s_PluginQuery(8, 1))
            {
                m_Sink->Draw(arguments, false);
                break;
            }
            // From eye 2 (both) the first draw is eye 0's, selected as such: drawing it under eye 2
            // and then switching would draw eye 0 twice and eye 1 never.
            if (m_CurrentEye == kStereoEyeBoth)
                SwitchEye();
            // With mask 3 and the left eye current, bit 1 is drawn, then 3 ^ 1 = 2 leads to a
            // switch and a draw for the right. The right eye stays current, so the next call
            // starts there and saves a switch. With mask 2 the first draw is skipped and only the
            // switched one happens.
            const int32_t eyeBit = Slot(m_CurrentEye) == 0 ? 1 : 2;
            if ((mask & eyeBit) != 0)
                m_Sink->Draw(arguments, false);
            if ((mask & (3 ^ eyeBit)) != 0)
            {
                SwitchEye();
                m_Sink->Draw(arguments, false);
            }
            break;
        }
        default:
            break;
    }
}

// Writes slot 0 of image 0, so the offsets need no slot term. The per-eye members are left alone
// and GetStereoMatrix does not see these values.
void GfxDeviceStereoState::MirrorMonoView(const Matrix4x4f& view, const Matrix4x4f& inverseView, const Matrix4x4f& viewProjection)
{
    StereoConstantImage& image = m_Images[0];
    image.view[0] = view;
    image.inverseView[0] = inverseView;
    image.viewProjection[0] = viewProjection;
    m_Sink->UploadMatrix(0, int32_t(offsetof(StereoConstantImage, view)), view);
    m_Sink->UploadMatrix(0, int32_t(offsetof(StereoConstantImage, inverseView)), inverseView);
    m_Sink->UploadMatrix(0, int32_t(offsetof(StereoConstantImage, viewProjection)), viewProjection);
}

void GfxDeviceStereoState::MirrorMonoProjection(const Matrix4x4f& adjustedProjection)
{
    // Expects a projection already adjusted for the device; adjusting it again here would apply
    // the conversion twice.
    m_Images[0].projection[0] = adjustedProjection;
    m_Sink->UploadMatrix(0, int32_t(offsetof(StereoConstantImage, projection)), adjustedProjection);
}

void GfxDeviceStereoState::MirrorMonoViewProjection(const Matrix4x4f& viewProjection)
{
    m_Images[0].viewProjection[0] = viewProjection;
    m_Sink->UploadMatrix(0, int32_t(offsetof(StereoConstantImage, viewProjection)), viewProjection);
}

// Takes the product from the caller and does not multiply, so the two arguments must belong
// together.
void GfxDeviceStereoState::MirrorMonoProjectionAndViewProjection(const Matrix4x4f& adjustedProjection, const Matrix4x4f& viewProjection)
{
    MirrorMonoProjection(adjustedProjection);
    MirrorMonoViewProjection(viewProjection);
}

// The device's stereo operations: their base behaviour is the stereo state's.
void GfxDevice::ComputeStereoMatrices(int32_t eye, bool skipUpload)
{
    m_StereoState.ComputeStereoMatrices(eye, skipUpload);
}

// Returns nothing, so a refused kind shows only in the log; GetStereoMatrix reports it through its
// result as well.
void GfxDevice::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    m_StereoState.SetStereoMatrix(eye, kind, matrix);
}

bool GfxDevice::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& out) const
{
    return m_StereoState.GetStereoMatrix(eye, kind, out);
}

void GfxDevice::SetStereoViewport(int32_t eye, const RectInt& rect, bool skipApply)
{
    m_StereoState.SetStereoViewport(eye, rect, skipApply);
}

void GfxDevice::SetStereoScissorRects(const RectInt rects[2])
{
    m_StereoState.SetStereoScissorRects(rects);
}

void GfxDevice::SaveStereoGlobals()
{
    m_StereoState.SaveStereoGlobals();
}

// Pairs with SaveStereoGlobals; image 1 changes made between the two are lost.
void GfxDevice::RestoreStereoGlobals()
{
    m_StereoState.RestoreStereoGlobals();
}
