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

        static string Catch(System.Action action) { return Raised.By(action); }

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
            // Pose out, a few muscles moved and in, out again: what came back against what went in.
        public static HumanPoseHandler Poses(Avatar avatar, Transform root)
        {
            HumanPoseHandler handler = new HumanPoseHandler(avatar, root);
            HumanPose pose = new HumanPose();
            handler.GetHumanPose(ref pose);
            TestLog.Add("out " + pose.muscles.Length + " body " + F(pose.bodyPosition.y) + " unit " + F(pose.bodyRotation.x * pose.bodyRotation.x + pose.bodyRotation.y * pose.bodyRotation.y + pose.bodyRotation.z * pose.bodyRotation.z + pose.bodyRotation.w * pose.bodyRotation.w));
            float[] wanted = (float[])pose.muscles.Clone();
            // Body muscles, and the thumb's and index finger's of both hands: the rig's only fingers.
            for (int i = 0; i < 55; i += 7)
                wanted[i] = 0.25f;
            foreach (int i in new int[] { 56, 61, 76, 81 })
                wanted[i] = 0.25f;
            pose.muscles = (float[])wanted.Clone();
            handler.SetHumanPose(ref pose);
            HumanPose back = new HumanPose();
            handler.GetHumanPose(ref back);
            float largest = 0;
            for (int i = 0; i < wanted.Length; ++i)
                largest = System.Math.Max(largest, System.Math.Abs(back.muscles[i] - wanted[i]));
            TestLog.Add("round trip within 0.01 " + (largest < 0.01f) + " body moved " + F(new Vector3 { x = back.bodyPosition.x - pose.bodyPosition.x, y = back.bodyPosition.y - pose.bodyPosition.y, z = back.bodyPosition.z - pose.bodyPosition.z }.magnitude));
            return handler;
        }

        // The pose calls on arrays one float short, which must stay as they were.
        public static void ShortArrays(HumanPoseHandler handler)
        {
            float[] shortMuscles = new float[94];
            for (int i = 0; i < shortMuscles.Length; ++i)
                shortMuscles[i] = 7;
            Vector3 position = new Vector3();
            Quaternion rotation = new Quaternion { w = 1 };
            bool got = handler.Internal_GetHumanPose(ref position, ref rotation, shortMuscles);
            bool set = handler.Internal_SetHumanPose(ref position, ref rotation, shortMuscles);
            bool kept = true;
            foreach (float value in shortMuscles)
                kept = kept && value == 7;
            TestLog.Add("94 floats get " + got + " set " + set + " kept " + kept + " null " + handler.Internal_GetHumanPose(ref position, ref rotation, null));
        }

        public static void Refusals(Avatar avatar, Avatar generic, Transform root)
        {
            TestLog.Add("null avatar " + Catch(() => new HumanPoseHandler(null, root)));
            TestLog.Add("null root " + Catch(() => new HumanPoseHandler(avatar, null)));
            TestLog.Add("generic " + Catch(() => new HumanPoseHandler(generic, root)));
        }

        // After the avatar is gone or the handler disposed (twice), the pose calls answer false.
        public static void Gone(HumanPoseHandler handler)
        {
            float[] muscles = new float[HumanTrait.MuscleCount];
            Vector3 position = new Vector3();
            Quaternion rotation = new Quaternion { w = 1 };
            TestLog.Add("live get " + handler.Internal_GetHumanPose(ref position, ref rotation, muscles) + " set " + handler.Internal_SetHumanPose(ref position, ref rotation, muscles));
            handler.Dispose();
            handler.Dispose();
            TestLog.Add("disposed get " + handler.Internal_GetHumanPose(ref position, ref rotation, muscles) + " set " + handler.Internal_SetHumanPose(ref position, ref rotation, muscles));
        }
    }
}
