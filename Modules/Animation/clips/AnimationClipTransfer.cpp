// The stored form of an AnimationClip in every transfer kind (version 6): flags, the curve lists
// (rotation curves plainly or compressed), sample rate, wrap mode, bounds, the muscle clip in the
// clip's own BlobAllocator, the binding constant and the events; with the conversions of older
// stored versions.
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/clips/ClipMuscleConstantTransfer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/BuildInfo.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace
{
    // With this transfer option a compressed clip stores its rotation curves in neither form.
    constexpr uint32_t kSkipCompressedRotationCurves = 0x2000000u;
    // A stored muscle-clip size reserves at most this much at once; a larger constant simply
    // takes further blocks, so hostile sizes cannot ask for gigabytes up front.
    constexpr uint32_t kMaximumMuscleClipReservation = 16u * 1024u * 1024u;

    // Guards the DidReadLastField and IsStoredVersionAtMost calls. Because it is constexpr, the if
    // constexpr branches using it are dropped from every other instantiation.
    template<class TransferFunction>
    constexpr bool IsTypeTreeRead()
    {
        return std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
    }

    struct RootMotionRename
    {
        const char* stored;
        const char* current;
    };
    // Matching is by whole attribute name. No current name appears among the stored ones, so
    // renaming an already renamed curve changes nothing.
    const RootMotionRename kRootMotionRenames[] = {
        {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"},
        {"MotionQ.x", "RootQ.x"}, {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
    };
}

#if KAVRI_I386_LAYOUT
static_assert(sizeof(ClipMuscleConstant) == AnimationClip::kClipMuscleConstantSize, "the default muscle clip's size");
#endif

// Reading and writing both come through here. An existing constant is kept and transferred in
// place; after a failed allocation m_MuscleClip stays null and TransferMuscleClip leaves the field
// out.
void AnimationClip::EnsureMuscleClip()
{
    if (m_MuscleClip != nullptr)
        return;
    // Reserving first makes the new block the current one, so the constant and the pieces taken
    // after it can share it. A size of zero reserves nothing, and Allocate then appends a block
    // itself if it needs one.
    m_BlobAllocator.ReserveForStoredSize(m_MuscleClipSize, kMaximumMuscleClipReservation);
    void* memory = m_BlobAllocator.Allocate(sizeof(ClipMuscleConstant), alignof(ClipMuscleConstant));
    if (memory != nullptr)
        m_MuscleClip = new (memory) ClipMuscleConstant();
}

// Entry i of the result belongs to rotation curve i. The clip's own curves are left unchanged.
void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& compressed) const
{
    compressed.resize_initialized(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& curve = m_RotationCurves[i];
        // The key count is tested first because GetKey(0) needs a key. Only the first key is
        // examined, with a small tolerance: -0.000001 passes silently, -0.001 is logged. The curve
        // is encoded either way, and one message covers the whole call.
        if (!reported && curve.curve.GetKeyCount() > 0 && curve.curve.GetKey(0).time < -0.00001f)
        {
            reported = true;
            ReportLogEntry(Format("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!", GetName()).c_str(),
                0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        }
        CompressedAnimationCurve::EncodeRotationCurve(compressed[i], curve.curve, curve.path);
    }
}

// Replaces the whole list, paths included, so an empty input leaves the clip with no rotation
// curves.
void AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed)
{
    m_RotationCurves.resize_initialized(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
        CompressedAnimationCurve::DecodeRotationCurve(compressed[i], m_RotationCurves[i].curve, m_RotationCurves[i].path);
}

void AnimationClip::RenameOldRootMotionCurves()
{
    for (FloatCurve& curve : m_FloatCurves)
    {
        // Type records are compared by address. Curves bound to other types may use the same
        // attribute names and must keep them.
        if (curve.classID != &kTypeRecordAnimator)
            continue;
        for (const RootMotionRename& rename : kRootMotionRenames)
        {
            // Equal lengths are required before memcmp, which keeps the comparison inside both
            // strings and rules out prefix matches: "MotionT.xy" is not taken for "MotionT.x".
            if (curve.attribute.size() == std::strlen(rename.stored) && std::memcmp(curve.attribute.c_str(), rename.stored, curve.attribute.size()) == 0)
            {
                curve.attribute.Assign(rename.current);
                break;
            }
        }
    }
}

// m_Compressed must already have been transferred, since it selects the branch here. The plain
// list always comes before the compressed one, and the list that is not in use is stored empty, so
// the field order is the same for both kinds of clip.
template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    // The option matters only together with m_Compressed; an uncompressed clip transfers both
    // fields whatever the flags say.
    const bool skipCompressed = (transfer.GetFlags() & kSkipCompressedRotationCurves) != 0;
    if constexpr (TransferFunction::IsWriting())
    {
        if (!m_Compressed)
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
            dynamic_array<CompressedAnimationCurve> none(kMemTempAlloc);
            transfer.Transfer(none, "m_CompressedRotationCurves", kHideInEditorMask);
            return;
        }
        // The plain field is still written, but empty. m_RotationCurves itself is not cleared, so
        // saving does not alter the clip in memory.
        QuaternionCurves none(kMemTempAlloc);
        transfer.Transfer(none, "m_RotationCurves", kHideInEditorMask);
        if (skipCompressed)
            return;
        dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
        CompressRotationCurves(compressed);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        if (!m_Compressed)
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
            // The field is read only to move past it. Decoding it would replace the curves just
            // read into m_RotationCurves.
            dynamic_array<CompressedAnimationCurve> discarded(kMemTempAlloc);
            transfer.Transfer(discarded, "m_CompressedRotationCurves", kHideInEditorMask);
            return;
        }
        // Reading this list into m_RotationCurves would wipe the curves that must survive when the
        // compressed field is skipped or absent.
        QuaternionCurves discarded(kMemTempAlloc);
        transfer.Transfer(discarded, "m_RotationCurves", kHideInEditorMask);
        if (skipCompressed)
            return;
        dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
        // The other reading kinds take the field as present. In a type tree read an absent field
        // leaves the temporary empty, and decompressing that would resize m_RotationCurves to
        // zero.
        bool stored = true;
        if constexpr (IsTypeTreeRead<TransferFunction>())
            stored = transfer.DidReadLastField();
        // Without the stored field the clip's rotation curves stay as they were.
        if (stored)
            DecompressRotationCurves(compressed);
    }
    else
    {
        // The type tree: lists whose contents do not matter come from empty temporaries.
        QuaternionCurves rotations(kMemTempAlloc);
        transfer.Transfer(rotations, "m_RotationCurves", kHideInEditorMask);
        // Mirrors the writing branch: the compressed field is left out only when the clip is
        // compressed and the option is set. Otherwise the declared layout would differ from the
        // written data.
        if (!(m_Compressed && skipCompressed))
        {
            dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
        }
    }
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // Has to precede the muscle clip's transfer, which can then reach this clip's allocator
    // through the user data.
    transfer.SetUserData(&m_BlobAllocator);
    // The size goes first because EnsureMuscleClip uses it for the reservation when reading.
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsWriting())
    {
        EnsureMuscleClip();
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
    }
    else
    {
        // Only the layout is wanted here, so a static default object stands in and the clip's
        // allocator stays untouched.
        alignas(16) static ClipMuscleConstant s_Declared;
        transfer.Transfer(s_Declared, "m_MuscleClip");
    }
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Only these hold object references; the blobs and transform curves hold none.
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideInEditorMask);
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
        transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
        return;
    }
    else
    {
        Motion::Transfer(transfer);
        transfer.SetVersion(6);
        transfer.Transfer(m_Legacy, "m_Legacy");
        transfer.Transfer(m_Compressed, "m_Compressed", kNotEditableMask);
        transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kNotEditableMask);
        transfer.Align();
        if constexpr (IsTypeTreeRead<TransferFunction>())
        {
            // Before version 6 the legacy flag was an animation type, 1 meaning legacy.
            if (transfer.IsStoredVersionAtMost(5))
            {
                // Starts at 1, so a clip without the stored field becomes legacy. A stored 2 gives
                // false, overriding whatever m_Legacy held after its own transfer above.
                int32_t animationType = 1;
                transfer.Transfer(animationType, "m_AnimationType");
                m_Legacy = animationType == 1;
            }
        }
        TransferRotationCurves(transfer);
        transfer.Transfer(m_EulerCurves, "m_EulerCurves", kHideInEditorMask);
        transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorMask);
        transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorMask);
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideInEditorMask);
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_Bounds, "m_Bounds");
        TransferMuscleClip(transfer);
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
        transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
        if constexpr (IsTypeTreeRead<TransferFunction>())
        {
            // Root motion was named after the motion before version 5.
            if (transfer.IsStoredVersionAtMost(4) && !IsHumanMotion())
                RenameOldRootMotionCurves();
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
// The byte-swapped stream kinds, for data of the other byte order.
template void AnimationClip::Transfer(StreamReadTransferSwapped& transfer);
// The template bodies live in this source file, so other sources can link only against the
// instantiations made here.
template void AnimationClip::Transfer(StreamWriteTransferSwapped& transfer);
