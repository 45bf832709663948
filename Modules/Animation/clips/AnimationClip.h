// AnimationClip: the keyframed animation asset. Transform, float-property and object-reference
// curves, time-ordered events, the sample rate, wrap mode and bounds, and for clips the Animator
// plays the compiled muscle clip (in the clip's own BlobAllocator) with its binding constant. A
// clip tells its users when it changes; its range is computed once per change and cached.
#pragma once

#include "Modules/Animation/animator/AnimationEvent.h"
#include "Modules/Animation/clips/AnimationClipBindingConstant.h"
#include "Modules/Animation/clips/AnimationClipCurves.h"
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/clips/Motion.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Math/AABB.h"

#include <cstdint>

struct ClipMuscleConstant;

// Bindings of a clip counted by kind, for the Animator's statistics text.
struct AnimationClipStats
{
    int32_t size = 0;
    int32_t positionCurves = 0;
    int32_t quaternionCurves = 0;
    int32_t eulerCurves = 0;
    int32_t scaleCurves = 0;
    int32_t muscleCurves = 0;
    int32_t genericCurves = 0;
    int32_t pptrCurves = 0;
    int32_t totalCurves = 0;
    int32_t constantCurves = 0;
    int32_t denseCurves = 0;
    int32_t streamCurves = 0;
};

// A node of a clip's user list; the users (legacy animation states) own and link them.
struct AnimationClipUserNode
{
    AnimationClipUserNode* previous = nullptr;
    AnimationClipUserNode* next = nullptr;
    void* owner = nullptr;
};

class AnimationClip : public Motion
{
public:
    typedef dynamic_array<QuaternionCurve> QuaternionCurves;
    typedef dynamic_array<Vector3Curve> Vector3Curves;
    typedef dynamic_array<FloatCurve> FloatCurves;
    typedef dynamic_array<PPtrCurve> PPtrCurves;
    typedef dynamic_array<AnimationEvent> Events;
    // (clip, or null when it is being destroyed; its user list).
    typedef void (*ClipUserCallback)(AnimationClip* clip, AnimationClipUserNode& users);
    // The human-curve index of an attribute hash, -1 for none (the avatar runtime installs it).
    typedef int (*HumanCurveIndexFunction)(uint32_t attributeHash);
    // Whether a muscle-clip binding drives a humanoid muscle.
    typedef bool (*HumanCurveBindingFunction)(const GenericBinding& binding);

    // The muscle clip the stream forms allocate when a clip has none.
    static constexpr uint32_t kClipMuscleConstantSize = 2384;
    // Below this a sample rate is refused.
    static constexpr float kMinimumSampleRate = 0.00001f;

    explicit AnimationClip(MemLabel label, ObjectCreationMode mode = kCreateObjectDefault);
    ~AnimationClip() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    // At class initialisation: the module name of both clip classes and the field renames.
    static void InitializeClass();
    static void RegisterFieldRenames();

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void CheckConsistency() override {}
    void SetName(const char* name) override;
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Motion queries.
    float GetAverageDuration() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    float GetApparentSpeed() const override;
    bool IsHumanMotion() const override;
    bool IsLooping() const override;
    bool IsLegacy() const override { return m_Legacy; }
    // A new array (label "DynamicArray") holding this clip's instance id.
    virtual dynamic_array<int32_t> CollectClips() const;

    bool IsEmpty() const;
    bool HasMuscleClip() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0; }
    // The compiled constant, or null without a usable one (none, or size 0).
    ClipMuscleConstant* GetMuscleClip() const { return HasMuscleClip() ? m_MuscleClip : nullptr; }
    // The constant must live in GetBlobAllocator(); size is the bytes reserved for it there. The
    // range is computed again.
    void SetMuscleClip(ClipMuscleConstant* constant, uint32_t size);
    ClipMuscleConstant* GetMuscleClipPointer() const { return m_MuscleClip; }
    AnimationClipStats GetStats() const;

    // (start, stop); (0, 0) before the clip was ever loaded or notified, (0, 1) for no content.
    void GetRange(float& start, float& stop) const;
    // Seconds: the stop of the range (not stop minus start).
    virtual float GetLength() const;

    float GetSampleRate() const { return m_SampleRate; }
    // Rates below kMinimumSampleRate are refused with a log entry and no notification.
    void SetSampleRate(float rate);
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    bool IsCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    const Events& GetEvents() const { return m_Events; }
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
    AnimationClipUserNode& GetUserList() { return m_UserList; }
    BlobAllocator& GetBlobAllocator() { return m_BlobAllocator; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }

    // Events: inserted before every event of an equal time; replaced as a whole and sorted. Users
    // hear of it when the stop of the range moved by more than 0.00001, or always for a legacy
    // clip; the compiled data stays.
    void AddEvent(const AnimationEvent& event);
    void SetEvents(const AnimationEvent* events, size_t count);
    // Every event the window passes, in playing order, through FireAnimationEvent.
    void FireAnimationEvents(const ClipEventWindow& window, Object* owner);

    // Run-time curve edits of legacy clips (AnimationClipCurveEditing.cpp): one float curve to a
    // component of a transform curve or to a float curve, null removes; messages are errors.
    void SetCurve(const EngineString& path, const TypeRecord* type, int32_t scriptID, const EngineString& property, const AnimationCurve* curve, bool notify);
    bool ExtractCurve(const EngineString& path, const TypeRecord* type, int32_t scriptID, const EngineString& property, AnimationCurve& out) const;
    void ClearCurves();
    void EnsureQuaternionContinuity();
    void AppendRotationCurve(const AnimationCurveQuaternionf& curve, const EngineString& path);
    void AppendEulerCurve(const AnimationCurveVector3f& curve, const EngineString& path);
    void AppendPositionCurve(const AnimationCurveVector3f& curve, const EngineString& path);
    void AppendScaleCurve(const AnimationCurveVector3f& curve, const EngineString& path);
    void AppendFloatCurve(const AnimationCurve& curve, const EngineString& path, const TypeRecord* type, const EngineString& attribute);

    // Drops the compiled constant, every block that held it and the binding arrays.
    void ReleaseCompiledData();
    // After an edit: drops the compiled data, tells the users, marks the range stale.
    void NotifyModified();

    // One compressed record per rotation curve, in list order (a negative first key time is
    // reported once per call); and back: the rotation list takes the records' count and values.
    void CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& compressed) const;
    void DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed);

    static void SetClipUserCallback(ClipUserCallback callback);
    static ClipUserCallback GetClipUserCallback();
    static void SetHumanCurveIndexFunction(HumanCurveIndexFunction function);
    static void SetHumanCurveBindingFunction(HumanCurveBindingFunction function);

private:
    void MarkRangeStale() const;
    // Users' messages and the clip-user callback, without touching the compiled data.
    void NotifyUsersAndCallback();
    void EventsChanged(float previousStop);
    // Allocates the default muscle clip when the clip has none (the stream forms read into it).
    void EnsureMuscleClip();
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);
    void RenameOldRootMotionCurves();

    BlobAllocator m_BlobAllocator;
    AnimationClipUserNode m_UserList;
    float m_SampleRate;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    int32_t m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy;
    ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
    AnimationClipBindingConstant m_ClipBindingConstant;
    mutable float m_CachedRangeStart;
    mutable float m_CachedRangeStop;
    AABB m_Bounds;
};
