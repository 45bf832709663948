// Scripts of the animation asset runtime tests: override controllers over a compiled controller,
// the controller's clip list, avatar masks, motion queries, an avatar without a rig and the human
// traits, each with the exceptions of its convention.
using System.Collections.Generic;
using KavriEngine;

namespace KavriTest.Animation
{
    public static class AssetCalls
    {
        static string F(float value) { return value.ToString("F2", System.Globalization.CultureInfo.InvariantCulture); }
        static string N(Object o) { return o == null ? "null" : o.name; }

        static string Catch(System.Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (System.Exception e)
            {
                return e.GetType().Name + " '" + e.Message + "'";
            }
        }

        static string Clips(RuntimeAnimatorController controller)
        {
            string text = "";
            foreach (AnimationClip clip in controller.animationClips)
                text += N(clip) + " ";
            return text.Trim();
        }

        public static AnimatorOverrideController Overrides(RuntimeAnimatorController controller, AnimationClip idle, AnimationClip replacement)
        {
            AnimatorOverrideController over = new AnimatorOverrideController(controller);
            TestLog.Add("override base " + (over.runtimeAnimatorController == controller) + " count " + over.overridesCount + " clips " + Clips(controller));
            over["idle"] = replacement;
            TestLog.Add("by name " + N(over["idle"]) + " by clip " + N(over[idle]) + " missing " + N(over["nope"]) + " null name " + N(over[(string)null]));
            List<KeyValuePair<AnimationClip, AnimationClip>> pairs = new List<KeyValuePair<AnimationClip, AnimationClip>>();
            over.GetOverrides(pairs);
            string listed = "";
            foreach (KeyValuePair<AnimationClip, AnimationClip> pair in pairs)
                listed += N(pair.Key) + "=" + N(pair.Value) + " ";
            TestLog.Add("overrides " + listed.Trim());
            AnimatorOverrideController again = new AnimatorOverrideController(over);
            TestLog.Add("override of override base " + (again.runtimeAnimatorController == controller) + " none " + (new AnimatorOverrideController().runtimeAnimatorController == null));
            over[idle] = null;
            TestLog.Add("cleared " + N(over[idle]) + " effective");
            return over;
        }

        public static void ControllerClips(RuntimeAnimatorController controller) { TestLog.Add("clips " + Clips(controller)); }

        public static void DeadOverride(AnimatorOverrideController over)
        {
            TestLog.Add("count " + Catch(() => { int c = over.overridesCount; }));
            TestLog.Add("clip " + Catch(() => { AnimationClip c = over["idle"]; }));
        }

        public static AvatarMask Mask(Transform child)
        {
            AvatarMask mask = new AvatarMask();
            TestLog.Add("mask " + mask.transformCount + " " + mask.GetHumanoidBodyPartActive(AvatarMaskBodyPart.Head));
            mask.SetHumanoidBodyPartActive(AvatarMaskBodyPart.Head, false);
            mask.transformCount = 2;
            mask.SetTransformPath(0, "Hips");
            mask.SetTransformPath(1, null);
            mask.SetTransformActive(0, true);
            mask.SetTransformActive(1, false);
            TestLog.Add("paths " + mask.GetTransformPath(0) + " '" + mask.GetTransformPath(1) + "' " + mask.GetTransformActive(0) + " " + mask.GetTransformActive(1) + " head " + mask.GetHumanoidBodyPartActive(AvatarMaskBodyPart.Head));
            mask.AddTransformPath(child, false);
            TestLog.Add("added " + mask.transformCount + " " + mask.GetTransformPath(mask.transformCount - 1));
            TestLog.Add("null transform " + Catch(() => mask.AddTransformPath(null)));
            return mask;
        }

        public static void MaskActive(AvatarMask mask, int index) { TestLog.Add("active " + mask.GetTransformActive(index)); }

        public static void Motions(Motion motion)
        {
            Vector3 speed = motion.averageSpeed;
            TestLog.Add("motion " + F(motion.averageDuration) + " " + F(speed.x) + " " + F(speed.y) + " " + motion.isLooping + " " + motion.legacy + " " + motion.isHumanMotion + " " + motion.isAnimatorMotion + " " + motion.ValidateIfRetargetable(true));
        }

        public static void DeadMotion(Motion motion)
        {
            TestLog.Add("unchecked " + motion.isAnimatorMotion + " " + motion.ValidateIfRetargetable(false));
            TestLog.Add("duration " + Catch(() => { float d = motion.averageDuration; }));
            TestLog.Add("speed " + Catch(() => { Vector3 v = motion.averageSpeed; }));
        }

        public static void Humans(Avatar empty)
        {
            TestLog.Add("traits " + HumanTrait.MuscleCount + " " + HumanTrait.MuscleName.Length + " " + HumanTrait.BoneCount + " " + HumanTrait.BoneName.Length + " " + HumanTrait.BoneName[0] + " required " + HumanTrait.RequiredBoneCount);
            TestLog.Add("parents " + HumanTrait.GetParentBone(0) + " " + HumanTrait.GetParentBone(1) + " muscle " + HumanTrait.MuscleFromBone(1, 0) + " bone " + HumanTrait.BoneFromMuscle(HumanTrait.MuscleFromBone(1, 0)) + " required " + HumanTrait.RequiredBone(0) + " bad " + HumanTrait.GetParentBone(99));
            TestLog.Add("limits " + F(HumanTrait.GetMuscleDefaultMin(0)) + " " + F(HumanTrait.GetMuscleDefaultMax(0)));
            Quaternion q = empty.GetPreRotation(1);
            Vector3 sign = empty.GetLimitSign(1);
            TestLog.Add("empty avatar " + empty.isValid + " " + empty.isHuman + " axis " + F(empty.GetAxisLength(1)) + " pre " + F(q.x) + "," + F(q.w) + " collider " + HumanTrait.HasCollider(empty, 1));
            TestLog.Add("null avatar " + Catch(() => HumanTrait.HasCollider(null, 1)));
        }
    }
}
