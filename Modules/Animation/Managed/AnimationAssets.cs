// The animation assets scripts reach besides clips: what a state plays (Motion), the override form
// of a controller, avatar masks, the avatar's human queries and the human traits.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

// The runtime tests' scripts reach the calls that are not for scripts.
[assembly: InternalsVisibleTo("KavriTestAnimationFixtures")]

namespace KavriEngine
{
    // What an animator state plays: a clip or a blend of clips.
    public class Motion : Object
    {
        protected Motion()
        {
        }

        public extern float averageDuration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float averageAngularSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_averageSpeed(out Vector3 value);
        public Vector3 averageSpeed { get { Vector3 value; INTERNAL_get_averageSpeed(out value); return value; } }
        public extern float apparentSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isLooping { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool legacy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHumanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool ValidateIfRetargetable(bool val);
        public extern bool isAnimatorMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public class AnimatorOverrideController : RuntimeAnimatorController
    {
        public AnimatorOverrideController() { Internal_CreateAnimatorOverrideController(this, null); }
        public AnimatorOverrideController(RuntimeAnimatorController controller) { Internal_CreateAnimatorOverrideController(this, controller); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateAnimatorOverrideController(AnimatorOverrideController self, RuntimeAnimatorController controller);
        public extern RuntimeAnimatorController runtimeAnimatorController { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public AnimationClip this[string name] { get { return Internal_GetClipByName(name, true); } set { Internal_SetClipByName(name, value); } }
        public AnimationClip this[AnimationClip clip] { get { return Internal_GetClip(clip, true); } set { Internal_SetClip(clip, value, true); } }
        public extern int overridesCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void GetOverrides(List<KeyValuePair<AnimationClip, AnimationClip>> overrides)
        {
            overrides.Clear();
            for (int i = 0; i < overridesCount; ++i)
            {
                AnimationClip original = Internal_GetOriginalClip(i);
                overrides.Add(new KeyValuePair<AnimationClip, AnimationClip>(original, Internal_GetOverrideClip(original)));
            }
        }

        public void ApplyOverrides(IList<KeyValuePair<AnimationClip, AnimationClip>> overrides)
        {
            for (int i = 0; i < overrides.Count; ++i)
                Internal_SetClip(overrides[i].Key, overrides[i].Value, false);
            SendNotification();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip Internal_GetClipByName(string name, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetClipByName(string name, AnimationClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip Internal_GetClip(AnimationClip originalClip, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetClip(AnimationClip originalClip, AnimationClip overrideClip, bool notify);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SendNotification();
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip Internal_GetOriginalClip(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip Internal_GetOverrideClip(AnimationClip originalClip);
    }

    public enum AvatarMaskBodyPart { Root = 0, Body = 1, Head = 2, LeftLeg = 3, RightLeg = 4, LeftArm = 5, RightArm = 6, LeftFingers = 7, RightFingers = 8, LeftFootIK = 9, RightFootIK = 10, LeftHandIK = 11, RightHandIK = 12, LastBodyPart = 13 }

    public sealed class AvatarMask : Object
    {
        public AvatarMask() { Internal_CreateAvatarMask(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateAvatarMask(AvatarMask self);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetHumanoidBodyPartActive(AvatarMaskBodyPart index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetHumanoidBodyPartActive(AvatarMaskBodyPart index, bool value);
        public extern int transformCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void AddTransformPath(Transform transform, bool recursive = true) { Internal_AddTransformPath(transform, recursive); }
        public void RemoveTransformPath(Transform transform, bool recursive = true) { Internal_RemoveTransformPath(transform, recursive); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_AddTransformPath(Transform transform, bool recursive);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_RemoveTransformPath(Transform transform, bool recursive);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetTransformPath(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTransformPath(int index, string path);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetTransformActive(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTransformActive(int index, bool value);
        internal extern bool hasFeetIK { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public sealed partial class Avatar
    {
        public extern bool isValid { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHuman { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetMuscleMinMax(int muscleId, float min, float max);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetParameter(int parameterId, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern float GetAxisLength(int humanId);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_GetPreRotation(int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_GetPostRotation(int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_GetZYPostQ(int humanId, ref Quaternion parentQ, ref Quaternion q, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_GetZYRoll(int humanId, ref Vector3 uvw, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_CALL_GetLimitSign(int humanId, out Vector3 value);
        internal Quaternion GetPreRotation(int humanId) { Quaternion value; INTERNAL_CALL_GetPreRotation(humanId, out value); return value; }
        internal Quaternion GetPostRotation(int humanId) { Quaternion value; INTERNAL_CALL_GetPostRotation(humanId, out value); return value; }
        internal Quaternion GetZYPostQ(int humanId, Quaternion parentQ, Quaternion q) { Quaternion value; INTERNAL_CALL_GetZYPostQ(humanId, ref parentQ, ref q, out value); return value; }
        internal Quaternion GetZYRoll(int humanId, Vector3 uvw) { Quaternion value; INTERNAL_CALL_GetZYRoll(humanId, ref uvw, out value); return value; }
        internal Vector3 GetLimitSign(int humanId) { Vector3 value; INTERNAL_CALL_GetLimitSign(humanId, out value); return value; }
    }

    public sealed class HumanTrait
    {
        public static extern int MuscleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string[] MuscleName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int BoneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string[] BoneName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int MuscleFromBone(int i, int dofIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int BoneFromMuscle(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RequiredBone(int i);
        public static extern int RequiredBoneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool HasCollider(Avatar avatar, int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetMuscleDefaultMin(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetMuscleDefaultMax(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetParentBone(int i);
    }
}
