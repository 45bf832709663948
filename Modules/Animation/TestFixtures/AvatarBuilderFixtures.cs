// Scripts of the avatar-building runtime tests: generic and human avatars built from the
// hierarchy the test makes (the same names and rest pose as the table below), the failures a
// script sees, the description's round trip through the engine, and the hierarchy optimisation.
using System.Runtime.CompilerServices;
using KavriEngine;

namespace KavriTest.Animation
{
    public static class AvatarBuilderProbe
    {
        // The engine converts the description to its own form and back into the same record.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void RoundTrip(ref HumanDescription description);

        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }

        // {transform, parent, x, y, z} of the humanoid the test builds, root first.
        static readonly object[][] Rig = {
            new object[] {"Root", null, 0f, 0f, 0f},
            new object[] {"HipsBone", "Root", 0f, 1f, 0f},
            new object[] {"SpineBone", "HipsBone", 0f, 0.2f, 0f},
            new object[] {"HeadBone", "SpineBone", 0f, 0.4f, 0f},
            new object[] {"LeftArm", "SpineBone", 0.2f, 0.3f, 0f},
            new object[] {"LeftForeArm", "LeftArm", 0.3f, 0f, 0f},
            new object[] {"LeftHandBone", "LeftForeArm", 0.25f, 0f, 0f},
            new object[] {"RightArm", "SpineBone", -0.2f, 0.3f, 0f},
            new object[] {"RightForeArm", "RightArm", -0.3f, 0f, 0f},
            new object[] {"RightHandBone", "RightForeArm", -0.25f, 0f, 0f},
            new object[] {"LeftThigh", "HipsBone", 0.1f, -0.05f, 0f},
            new object[] {"LeftShin", "LeftThigh", 0f, -0.45f, 0f},
            new object[] {"LeftFootBone", "LeftShin", 0f, -0.45f, 0.05f},
            new object[] {"RightThigh", "HipsBone", -0.1f, -0.05f, 0f},
            new object[] {"RightShin", "RightThigh", 0f, -0.45f, 0f},
            new object[] {"RightFootBone", "RightShin", 0f, -0.45f, 0.05f},
        };

        // {human bone, transform}.
        static readonly string[][] Map = {
            new[] {"Hips", "HipsBone"}, new[] {"Spine", "SpineBone"}, new[] {"Head", "HeadBone"},
            new[] {"LeftUpperArm", "LeftArm"}, new[] {"LeftLowerArm", "LeftForeArm"}, new[] {"LeftHand", "LeftHandBone"},
            new[] {"RightUpperArm", "RightArm"}, new[] {"RightLowerArm", "RightForeArm"}, new[] {"RightHand", "RightHandBone"},
            new[] {"LeftUpperLeg", "LeftThigh"}, new[] {"LeftLowerLeg", "LeftShin"}, new[] {"LeftFoot", "LeftFootBone"},
            new[] {"RightUpperLeg", "RightThigh"}, new[] {"RightLowerLeg", "RightShin"}, new[] {"RightFoot", "RightFootBone"},
        };

        static HumanDescription Describe(bool withHumanBones, bool withSkeleton)
        {
            HumanDescription d = new HumanDescription();
            d.upperArmTwist = 0.5f; d.lowerArmTwist = 0.5f; d.upperLegTwist = 0.5f; d.lowerLegTwist = 0.5f;
            d.armStretch = 0.05f; d.legStretch = 0.05f;
            if (withHumanBones)
            {
                d.human = new HumanBone[Map.Length];
                for (int i = 0; i < Map.Length; ++i)
                {
                    d.human[i].humanName = Map[i][0];
                    d.human[i].boneName = Map[i][1];
                    HumanLimit limit = new HumanLimit();
                    limit.useDefaultValues = true;
                    d.human[i].limit = limit;
                }
            }
            if (withSkeleton)
            {
                d.skeleton = new SkeletonBone[Rig.Length];
                for (int i = 0; i < Rig.Length; ++i)
                {
                    d.skeleton[i].name = (string)Rig[i][0];
                    d.skeleton[i].parentName = (string)Rig[i][1];
                    d.skeleton[i].position = V((float)Rig[i][2], (float)Rig[i][3], (float)Rig[i][4]);
                    Quaternion identity; identity.x = 0; identity.y = 0; identity.z = 0; identity.w = 1;
                    d.skeleton[i].rotation = identity;
                    d.skeleton[i].scale = V(1, 1, 1);
                }
            }
            return d;
        }

        static void Fail(System.Exception e) { TestLog.Add(e.GetType().Name + ": " + e.Message); }

        public static Avatar Generic(GameObject go, string rootMotionTransformName)
        {
            return AvatarBuilder.BuildGenericAvatar(go, rootMotionTransformName);
        }

        public static Avatar Human(GameObject go, bool withHumanBones, bool withSkeleton)
        {
            return AvatarBuilder.BuildHumanAvatar(go, Describe(withHumanBones, withSkeleton));
        }

        public static void BuildWithoutAGameObject()
        {
            try { AvatarBuilder.BuildGenericAvatar(null, "Hips"); TestLog.Add("generic returned"); }
            catch (System.Exception e) { Fail(e); }
            try { AvatarBuilder.BuildHumanAvatar(null, Describe(true, true)); TestLog.Add("human returned"); }
            catch (System.Exception e) { Fail(e); }
        }

        public static void Optimize(GameObject go, string[] exposed) { AnimatorUtility.OptimizeTransformHierarchy(go, exposed); }
        public static void Deoptimize(GameObject go) { AnimatorUtility.DeoptimizeTransformHierarchy(go); }

        public static void OptimizeWithoutAGameObject()
        {
            try { AnimatorUtility.OptimizeTransformHierarchy(null, new[] {"A"}); TestLog.Add("optimise returned"); }
            catch (System.Exception e) { Fail(e); }
            try { AnimatorUtility.DeoptimizeTransformHierarchy(null); TestLog.Add("deoptimise returned"); }
            catch (System.Exception e) { Fail(e); }
        }

        // Logs what differs after the round trip, then "round trip done".
        public static void RoundTripKeepsEveryValue()
        {
            HumanDescription d = Describe(true, true);
            d.human[1].boneName = null;
            HumanLimit limit = new HumanLimit();
            limit.min = V(-10, -20, -30); limit.max = V(10, 20, 30); limit.center = V(1, 2, 3); limit.axisLength = 0.25f;
            limit.useDefaultValues = false;
            d.human[0].limit = limit;
            d.skeleton[2].scale = V(2, 3, 4);
            d.skeleton[2].rotation.x = 0.6f; d.skeleton[2].rotation.w = 0.8f;
            d.upperArmTwist = 0.1f; d.lowerArmTwist = 0.2f; d.upperLegTwist = 0.3f; d.lowerLegTwist = 0.4f;
            d.armStretch = 0.06f; d.legStretch = 0.07f; d.feetSpacing = 0.8f; d.hasTranslationDoF = true;
            HumanDescription back = d;
            RoundTrip(ref back);
            if (ReferenceEquals(back.human, d.human) || ReferenceEquals(back.skeleton, d.skeleton)) TestLog.Add("arrays not replaced");
            if (back.human.Length != d.human.Length || back.skeleton.Length != d.skeleton.Length) TestLog.Add("lengths differ");
            for (int i = 0; i < d.human.Length && i < back.human.Length; ++i)
            {
                HumanBone a = d.human[i], b = back.human[i];
                if ((a.boneName ?? "") != b.boneName || a.humanName != b.humanName) TestLog.Add("bone names differ at " + i);
                if (a.limit.useDefaultValues != b.limit.useDefaultValues || a.limit.axisLength != b.limit.axisLength
                    || a.limit.min.y != b.limit.min.y || a.limit.max.z != b.limit.max.z || a.limit.center.x != b.limit.center.x)
                    TestLog.Add("limit differs at " + i);
            }
            for (int i = 0; i < d.skeleton.Length && i < back.skeleton.Length; ++i)
            {
                SkeletonBone a = d.skeleton[i], b = back.skeleton[i];
                if (a.name != b.name || (a.parentName ?? "") != b.parentName) TestLog.Add("skeleton names differ at " + i);
                if (a.position.x != b.position.x || a.position.y != b.position.y || a.rotation.x != b.rotation.x || a.rotation.w != b.rotation.w
                    || a.scale.x != b.scale.x || a.scale.z != b.scale.z)
                    TestLog.Add("skeleton pose differs at " + i);
            }
            if (back.upperArmTwist != 0.1f || back.lowerArmTwist != 0.2f || back.upperLegTwist != 0.3f || back.lowerLegTwist != 0.4f
                || back.armStretch != 0.06f || back.legStretch != 0.07f || back.feetSpacing != 0.8f || !back.hasTranslationDoF)
                TestLog.Add("settings differ");
            TestLog.Add("round trip done");
        }
    }
}
