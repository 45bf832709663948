// The camera's stored form in all five transfer kinds. The values go through one record of the
// stored fields, so that a read which ends early (plain streams) changes nothing and a field the
// stored tree lacks keeps the camera's value.
#include "Runtime/Camera/Camera.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <type_traits>

namespace
{
    // Stands for the render texture class, which lives above the camera, in "PPtr<RenderTexture>".
    struct RenderTextureReference
    {
        static const TypeRecord* GetTypeRecord() { return &kTypeRecordRenderTexture; }
    };

    constexpr uint32_t kReferenceOnlyMetaFlags = kReferenceMemberFlag;
}

// The stored fields in their stored order.
struct CameraStoredFields
{
    // The initialiser in Camera::Transfer fills these members by position, so a member added or
    // moved here needs the same change there. Swapping two neighbours of one type, such as
    // nearClip and farClip, would still compile and exchange their values.
    uint32_t clearFlags;
    ColorRGBAf backgroundColor;
    Rectf viewport;
    float nearClip;
    float farClip;
    float fieldOfView;
    bool orthographic;
    float orthographicSize;
    float depth;
    // Held as a BitField and not a plain integer, so that the tree gets a node of that type with
    // the child m_Bits.
    BitField cullingMask;
    int32_t renderingPath;
    PPtr<RenderTextureReference> targetTexture;
    int32_t targetDisplay;
    int32_t targetEye;
    bool hdr;
    bool allowMSAA;
    bool allowDynamicResolution;
    bool forceIntoRT;
    bool occlusionCulling;
    float stereoConvergence;
    float stereoSeparation;

    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the binary layout, and the names are what a tree read
        // matches by. Names with spaces, such as "near clip plane", belong to the stored form;
        // changing one needs a rename entry for data written before.
        transfer.Transfer(clearFlags, "m_ClearFlags");
        transfer.Transfer(backgroundColor, "m_BackGroundColor", kCompactValueFlag);
        transfer.Transfer(viewport, "m_NormalizedViewPortRect");
        transfer.Transfer(nearClip, "near clip plane");
        transfer.Transfer(farClip, "far clip plane");
        transfer.Transfer(fieldOfView, "field of view");
        transfer.Transfer(orthographic, "orthographic");
        // The bool takes one byte; three bytes of padding put the next float back on a multiple of
        // four.
        transfer.Align();
        transfer.Transfer(orthographicSize, "orthographic size");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(cullingMask, "m_CullingMask");
        transfer.Transfer(renderingPath, "m_RenderingPath", kReferenceOnlyMetaFlags);
        transfer.Transfer(targetTexture, "m_TargetTexture");
        transfer.Transfer(targetDisplay, "m_TargetDisplay", kReferenceOnlyMetaFlags);
        transfer.Transfer(targetEye, "m_TargetEye");
        transfer.Transfer(hdr, "m_HDR");
        transfer.Transfer(allowMSAA, "m_AllowMSAA");
        transfer.Transfer(allowDynamicResolution, "m_AllowDynamicResolution", kReferenceOnlyMetaFlags);
        transfer.Transfer(forceIntoRT, "m_ForceIntoRT");
        transfer.Transfer(occlusionCulling, "m_OcclusionCulling");
        // The five bools before this take 5 bytes and are padded to 8.
        transfer.Align();
        transfer.Transfer(stereoConvergence, "m_StereoConvergence");
        transfer.Transfer(stereoSeparation, "m_StereoSeparation");
    }
};

template<typename TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    // The base's fields come first and fill the first 16 bytes of the stream.
    Behaviour::Transfer(transfer);
    transfer.SetVersion(2);

    // Starting from the camera's present values serves both directions: a write sends them out,
    // and a tree read that finds no entry for a field hands the old value back below.
    CameraStoredFields fields = {m_ClearFlags, m_BackGroundColor, m_NormalizedViewPortRect, m_NearClip, m_FarClip, m_FieldOfView,
        m_Orthographic, m_OrthographicSize, m_Depth, BitField{m_CullingMask}, m_RenderingPath,
        PPtr<RenderTextureReference>(m_TargetTextureID), m_TargetDisplay, m_TargetEye, m_HDR, m_AllowMSAA, m_AllowDynamicResolution,
        m_ForceIntoRT, m_OcclusionCulling, m_StereoConvergence, m_StereoSeparation};
    fields.Transfer(transfer);

    // Remapping passes over the fields to reach the reference, so nothing else is copied back, and
    // the reference itself only when the transfer was asked to write it.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (transfer.IsReadingReferences())
            m_TargetTextureID = fields.targetTexture.GetInstanceID();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // A tree read covers absent fields through the values already in the record, so the bounds
        // check applies to the plain stream.
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
        {
            // The zeros a short read leaves would make an invalid camera: keep the old values.
            if (transfer.GetCachedReader().HasReadOutOfBounds())
            {
                ErrorStringObject("The stored data of a Camera ends before its settings; they are left as they were.", GetInstanceID());
                // Leaves before the first assignment, so no camera setting changes. The base's
                // part has already been transferred by then.
                return;
            }
        }
        m_ClearFlags = fields.clearFlags;
        m_BackGroundColor = fields.backgroundColor;
        m_NormalizedViewPortRect = fields.viewport;
        m_NearClip = fields.nearClip;
        m_FarClip = fields.farClip;
        m_FieldOfView = fields.fieldOfView;
        m_Orthographic = fields.orthographic;
        m_OrthographicSize = fields.orthographicSize;
        m_Depth = fields.depth;
        m_CullingMask = fields.cullingMask.m_Bits;
        m_RenderingPath = fields.renderingPath;
        m_TargetTextureID = fields.targetTexture.GetInstanceID();
        m_TargetDisplay = fields.targetDisplay;
        m_TargetEye = fields.targetEye;
        m_HDR = fields.hdr;
        m_AllowMSAA = fields.allowMSAA;
        m_AllowDynamicResolution = fields.allowDynamicResolution;
        m_ForceIntoRT = fields.forceIntoRT;
        m_OcclusionCulling = fields.occlusionCulling;
        m_StereoConvergence = fields.stereoConvergence;
        m_StereoSeparation = fields.stereoSeparation;
        SetDirty();
    }
}

// The template's body is in this .cpp file, so other files can link only to the kinds instantiated
// here; a further transfer kind needs its own line.
template void Camera::Transfer(StreamWriteTransfer& transfer);
template void Camera::Transfer(StreamReadTransfer& transfer);
template void Camera::Transfer(PPtrRemapTransfer& transfer);
template void Camera::Transfer(TypeTreeBuildTransfer& transfer);
template void Camera::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Camera)
