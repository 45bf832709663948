// Fuzz entry for a stored animation clip: byte 0 bit 0 picks big-endian data, bit 1 the type-tree
// read (against the tree the clip's own build transfer gives) instead of the stream read; the rest
// is a stored clip. The read clip is then loaded and asked for its range, length, events, motion
// queries and statistics, and its (decompressed) curves are evaluated.
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <vector>

namespace
{
    void Query(AnimationClip& clip)
    {
        clip.OnLoaded();
        float start, stop;
        clip.GetRange(start, stop);
        clip.GetLength();
        clip.GetApparentSpeed();
        clip.IsHumanMotion();
        clip.IsEmpty();
        clip.GetStats();
        for (const AnimationEvent& event : clip.GetEvents())
            (void)event.functionName.size();
        ClipEventWindow window;
        window.previousTime = 0.0f;
        window.currentTime = 2.5f;
        clip.FireAnimationEvents(window, nullptr);
        for (const QuaternionCurve& curve : clip.GetRotationCurves())
            curve.curve.EvaluateClamp(0.5f);
        for (const FloatCurve& curve : clip.GetFloatCurves())
            curve.curve.EvaluateClamp(0.5f);
        for (const Vector3Curve& curve : clip.GetPositionCurves())
            curve.curve.EvaluateClamp(0.5f);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool big = (data[0] & 1) != 0;
    const bool typeTree = (data[0] & 2) != 0;
    const AnimationTransferTest::Bytes bytes(data + 1, data + size);
    AnimationClip clip(kMemAnimation);
    if (typeTree)
    {
        AnimationClip declared(kMemAnimation);
        TypeTree tree(kMemTypeTree);
        AnimationTransferTest::BuildTree(declared, tree, "AnimationClip");
        AnimationTransferTest::ReadTypeTree(clip, tree, bytes, nullptr, big ? uint32_t(kSwapEndianOption) : 0u);
    }
    else if (big)
        AnimationTransferTest::ReadStream<StreamReadTransferSwapped>(clip, bytes, nullptr);
    else
        AnimationTransferTest::ReadStream(clip, bytes, nullptr);
    Query(clip);
    return 0;
}
