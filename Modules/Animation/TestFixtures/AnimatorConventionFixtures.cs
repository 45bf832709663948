// Scripts of the Animator binding tests, one method per calling convention: every call on an
// Animator that is gone, vectors and rotations through references, state and clip records,
// arrays of clips, parameters and behaviours, object results, the recorder and the plays. Each
// logs one line per call: its label and its value or the exception it raised.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using KavriEngine;

namespace KavriTest.Animation
{
    // A behaviour that answers nothing: the frames of these tests log only what the calls return.
    public class QuietState : StateMachineBehaviour
    {
    }

    public static class AnimatorConventions
    {
        static Vector3 Vec(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static Quaternion Quat(float x, float y, float z, float w) { Quaternion q; q.x = x; q.y = y; q.z = z; q.w = w; return q; }
        static string F(float value) { return value.ToString("F2", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
        static string Q(Quaternion q) { return F(q.x) + "," + F(q.y) + "," + F(q.z) + "," + F(q.w); }

        static string Text(object value)
        {
            if (value == null) return "null";
            if (value is float) return F((float)value);
            if (value is Vector3) return V((Vector3)value);
            if (value is Quaternion) return Q((Quaternion)value);
            return value.ToString();
        }

        static void Log(string label, Func<object> call)
        {
            string outcome;
            try
            {
                outcome = Text(call());
            }
            catch (TargetInvocationException e)
            {
                outcome = e.InnerException.GetType().Name + " '" + e.InnerException.Message + "'";
            }
            catch (Exception e)
            {
                outcome = e.GetType().Name + " '" + e.Message + "'";
            }
            TestLog.Add(label + ": " + outcome);
        }

        static void Do(string label, Action call) { Log(label, () => { call(); return "done"; }); }

        // The Animator's internal members, as the engine's own callers reach them.
        static object Internal(Animator a, string name, params object[] args)
        {
            foreach (MethodInfo m in typeof(Animator).GetMethods(BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public))
                if (m.Name == name && m.GetParameters().Length == args.Length)
                    return m.Invoke(a, args);
            throw new MissingMethodException(name);
        }

        // Every instance call once, in the table's order.
        public static void EveryCall(Animator a)
        {
            Log("isOptimizable", () => a.isOptimizable);
            Log("isHuman", () => a.isHuman);
            Log("hasRootMotion", () => a.hasRootMotion);
            Log("isRootPositionOrRotationControlledByCurves", () => Internal(a, "get_isRootPositionOrRotationControlledByCurves"));
            Log("humanScale", () => a.humanScale);
            Log("isInitialized", () => a.isInitialized);
            Log("deltaPosition", () => a.deltaPosition);
            Log("deltaRotation", () => a.deltaRotation);
            Log("velocity", () => a.velocity);
            Log("angularVelocity", () => a.angularVelocity);
            Log("get rootPosition", () => a.rootPosition);
            Do("set rootPosition", () => a.rootPosition = Vec(0, 0, 0));
            Log("get rootRotation", () => a.rootRotation);
            Do("set rootRotation", () => a.rootRotation = Quat(0, 0, 0, 1));
            Log("get applyRootMotion", () => a.applyRootMotion);
            Do("set applyRootMotion", () => a.applyRootMotion = true);
            Log("get linearVelocityBlending", () => a.linearVelocityBlending);
            Do("set linearVelocityBlending", () => a.linearVelocityBlending = true);
            Log("get updateMode", () => a.updateMode);
            Do("set updateMode", () => a.updateMode = AnimatorUpdateMode.Normal);
            Log("hasTransformHierarchy", () => a.hasTransformHierarchy);
            Log("get allowConstantClipSamplingOptimization", () => a.allowConstantClipSamplingOptimization);
            Do("set allowConstantClipSamplingOptimization", () => a.allowConstantClipSamplingOptimization = true);
            Log("gravityWeight", () => a.gravityWeight);
            Log("get bodyPosition", () => a.bodyPosition);
            Do("set bodyPosition", () => a.bodyPosition = Vec(0, 0, 0));
            Log("get bodyRotation", () => a.bodyRotation);
            Do("set bodyRotation", () => a.bodyRotation = Quat(0, 0, 0, 1));
            Log("GetIKPosition", () => a.GetIKPosition(AvatarIKGoal.LeftHand));
            Do("SetIKPosition", () => a.SetIKPosition(AvatarIKGoal.LeftHand, Vec(0, 0, 0)));
            Log("GetIKRotation", () => a.GetIKRotation(AvatarIKGoal.LeftHand));
            Do("SetIKRotation", () => a.SetIKRotation(AvatarIKGoal.LeftHand, Quat(0, 0, 0, 1)));
            Log("GetIKPositionWeight", () => a.GetIKPositionWeight(AvatarIKGoal.LeftHand));
            Do("SetIKPositionWeight", () => a.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1.0f));
            Log("GetIKRotationWeight", () => a.GetIKRotationWeight(AvatarIKGoal.LeftHand));
            Do("SetIKRotationWeight", () => a.SetIKRotationWeight(AvatarIKGoal.LeftHand, 1.0f));
            Log("GetIKHintPosition", () => a.GetIKHintPosition(AvatarIKHint.LeftKnee));
            Do("SetIKHintPosition", () => a.SetIKHintPosition(AvatarIKHint.LeftKnee, Vec(0, 0, 0)));
            Log("GetIKHintPositionWeight", () => a.GetIKHintPositionWeight(AvatarIKHint.LeftKnee));
            Do("SetIKHintPositionWeight", () => a.SetIKHintPositionWeight(AvatarIKHint.LeftKnee, 1.0f));
            Do("SetLookAtPosition", () => a.SetLookAtPosition(Vec(0, 0, 0)));
            Do("SetLookAtWeight", () => a.SetLookAtWeight(1.0f));
            Do("SetBoneLocalRotation", () => a.SetBoneLocalRotation(HumanBodyBones.Spine, Quat(0, 0, 0, 1)));
            Log("GetBehaviour", () => a.GetBehaviour<QuietState>());
            Log("GetBehaviours", () => a.GetBehaviours<QuietState>());
            Log("GetBehaviours by key", () => a.GetBehaviours(0, 0));
            Log("get stabilizeFeet", () => a.stabilizeFeet);
            Do("set stabilizeFeet", () => a.stabilizeFeet = true);
            Log("layerCount", () => a.layerCount);
            Log("GetLayerName", () => a.GetLayerName(0));
            Log("GetLayerIndex", () => a.GetLayerIndex("Base Layer"));
            Log("GetLayerWeight", () => a.GetLayerWeight(0));
            Do("SetLayerWeight", () => a.SetLayerWeight(0, 1.0f));
            Log("GetCurrentAnimatorStateInfo", () => a.GetCurrentAnimatorStateInfo(0).shortNameHash);
            Log("GetNextAnimatorStateInfo", () => a.GetNextAnimatorStateInfo(0).shortNameHash);
            Log("GetAnimatorTransitionInfo", () => a.GetAnimatorTransitionInfo(0).nameHash);
            Log("GetCurrentAnimatorClipInfoCount", () => a.GetCurrentAnimatorClipInfoCount(0));
            Log("GetCurrentAnimatorClipInfo", () => a.GetCurrentAnimatorClipInfo(0).Length);
            Do("GetAnimatorClipInfoInternal", () => a.GetCurrentAnimatorClipInfo(0, new List<AnimatorClipInfo>()));
            Log("GetNextAnimatorClipInfoCount", () => a.GetNextAnimatorClipInfoCount(0));
            Log("GetNextAnimatorClipInfo", () => a.GetNextAnimatorClipInfo(0).Length);
            Log("IsInTransition", () => a.IsInTransition(0));
            Log("parameters", () => a.parameters.Length);
            Log("parameterCount", () => a.parameterCount);
            Log("get feetPivotActive", () => a.feetPivotActive);
            Do("set feetPivotActive", () => a.feetPivotActive = 1.0f);
            Log("pivotWeight", () => a.pivotWeight);
            Log("pivotPosition", () => a.pivotPosition);
            Do("MatchTarget", () => a.MatchTarget(Vec(0, 0, 0), Quat(0, 0, 0, 1), AvatarTarget.Root, new MatchTargetWeightMask(Vec(1, 1, 1), 1.0f), 0.0f));
            Do("InterruptMatchTarget", () => a.InterruptMatchTarget(false));
            Log("isMatchingTarget", () => a.isMatchingTarget);
            Log("get speed", () => a.speed);
            Do("set speed", () => a.speed = 1.0f);
            Do("CrossFadeInFixedTime", () => a.CrossFadeInFixedTime(11, 0.1f, 0, 0.0f, 0.0f));
            Do("CrossFade", () => a.CrossFade(11, 0.1f, 0, 0.0f, 0.0f));
            Do("PlayInFixedTime", () => a.PlayInFixedTime(11, 0, 0.0f));
            Do("Play", () => a.Play(11, 0, 0.0f));
            Do("SetTarget", () => a.SetTarget(AvatarTarget.Root, 1.0f));
            Log("targetPosition", () => a.targetPosition);
            Log("targetRotation", () => a.targetRotation);
            Log("IsControlled", () => Internal(a, "IsControlled", new object[] { null }));
            Log("IsBoneTransform", () => Internal(a, "IsBoneTransform", new object[] { null }));
            Log("avatarRoot", () => a.avatarRoot);
            Log("GetBoneTransform", () => a.GetBoneTransform(HumanBodyBones.Hips));
            Log("get cullingMode", () => a.cullingMode);
            Do("set cullingMode", () => a.cullingMode = AnimatorCullingMode.AlwaysAnimate);
            Do("StartPlayback", () => a.StartPlayback());
            Do("StopPlayback", () => a.StopPlayback());
            Log("get playbackTime", () => a.playbackTime);
            Do("set playbackTime", () => a.playbackTime = 0.0f);
            Do("StartRecording", () => a.StartRecording(4));
            Do("StopRecording", () => a.StopRecording());
            Log("get recorderStartTime", () => a.recorderStartTime);
            Do("set recorderStartTime", () => a.recorderStartTime = 1.0f);
            Log("get recorderStopTime", () => a.recorderStopTime);
            Do("set recorderStopTime", () => a.recorderStopTime = 1.0f);
            Log("recorderMode", () => a.recorderMode);
            Log("get runtimeAnimatorController", () => a.runtimeAnimatorController);
            Do("set runtimeAnimatorController", () => a.runtimeAnimatorController = null);
            Log("hasBoundPlayables", () => a.hasBoundPlayables);
            Do("ClearInternalControllerPlayable", () => Internal(a, "ClearInternalControllerPlayable"));
            Log("HasState", () => a.HasState(0, 11));
            Log("get avatar", () => a.avatar);
            Do("set avatar", () => a.avatar = null);
            Log("GetStats", () => Internal(a, "GetStats"));
            Log("playableGraph", () => GraphHandleSet(a.playableGraph));
            Log("CheckIfInIKPassInternal", () => Internal(a, "CheckIfInIKPassInternal"));
            Log("get layersAffectMassCenter", () => a.layersAffectMassCenter);
            Do("set layersAffectMassCenter", () => a.layersAffectMassCenter = true);
            Log("leftFeetBottomHeight", () => a.leftFeetBottomHeight);
            Log("rightFeetBottomHeight", () => a.rightFeetBottomHeight);
            Do("ApplyBuiltinRootMotion", () => a.ApplyBuiltinRootMotion());
            Log("ResolveHash", () => Internal(a, "ResolveHash", 0));
            Do("SetFloat name", () => a.SetFloat("Speed", 1.0f));
            Do("SetFloat id", () => a.SetFloat(1, 1.0f));
            Log("GetFloat name", () => a.GetFloat("Speed"));
            Log("GetFloat id", () => a.GetFloat(1));
            Do("SetBool name", () => a.SetBool("Flag", true));
            Do("SetBool id", () => a.SetBool(1, true));
            Log("GetBool name", () => a.GetBool("Flag"));
            Log("GetBool id", () => a.GetBool(1));
            Do("SetInteger name", () => a.SetInteger("Count", 1));
            Do("SetInteger id", () => a.SetInteger(1, 1));
            Log("GetInteger name", () => a.GetInteger("Count"));
            Log("GetInteger id", () => a.GetInteger(1));
            Do("SetTrigger name", () => a.SetTrigger("Jump"));
            Do("SetTrigger id", () => a.SetTrigger(1));
            Do("ResetTrigger name", () => a.ResetTrigger("Jump"));
            Do("ResetTrigger id", () => a.ResetTrigger(1));
            Log("IsParameterControlledByCurve name", () => a.IsParameterControlledByCurve("Speed"));
            Log("IsParameterControlledByCurve id", () => a.IsParameterControlledByCurve(1));
            Do("SetFloat damped name", () => a.SetFloat("Speed", 1.0f, 0.5f, 0.1f));
            Do("SetFloat damped id", () => a.SetFloat(1, 1.0f, 0.5f, 0.1f));
            Do("Update", () => a.Update(0.1f));
            Do("Rebind", () => a.Rebind());
            Log("get logWarnings", () => a.logWarnings);
            Do("set logWarnings", () => a.logWarnings = true);
            Log("get fireEvents", () => a.fireEvents);
            Do("set fireEvents", () => a.fireEvents = true);
        }

        // A null System.Type is refused before the Animator is looked at.
        public static void NullTypes(Animator a)
        {
            Log("GetBehaviour", () => Internal(a, "GetBehaviour", new object[] { null }));
            Log("InternalGetBehaviours", () => Internal(a, "InternalGetBehaviours", new object[] { null }));
            Log("InternalGetBehavioursByKey", () => Internal(a, "InternalGetBehavioursByKey", 0, 0, null));
        }

        // Values that cross through references, on a bound generic Animator.
        public static void Vectors(Animator a)
        {
            a.rootPosition = Vec(1.0f, 2.0f, 3.0f);
            Log("rootPosition", () => a.rootPosition);
            a.rootRotation = Quat(0.0f, 0.6f, 0.0f, 0.8f);
            Log("rootRotation", () => a.rootRotation);
            Log("deltaPosition", () => a.deltaPosition);
            Log("deltaRotation", () => a.deltaRotation);
            Log("pivotPosition", () => a.pivotPosition);
            Log("targetRotation", () => a.targetRotation);
            a.bodyPosition = Vec(4.0f, 5.0f, 6.0f);
            Log("generic bodyPosition", () => a.bodyPosition);
            a.SetIKPosition(AvatarIKGoal.LeftHand, Vec(1.0f, 1.0f, 1.0f));
            Log("generic GetIKPosition", () => a.GetIKPosition(AvatarIKGoal.LeftHand));
        }

        // Layers, states and clip information, then a cross-fade whose arguments must arrive in place.
        public static void States(Animator a)
        {
            Log("layerCount", () => a.layerCount);
            Log("GetLayerName", () => a.GetLayerName(0));
            Log("GetLayerIndex", () => a.GetLayerIndex("Base Layer"));
            Log("GetLayerIndex missing", () => a.GetLayerIndex("Nope"));
            Log("GetLayerIndex null", () => a.GetLayerIndex(null));
            Log("current", () => a.GetCurrentAnimatorStateInfo(0).shortNameHash);
            Log("next", () => a.GetNextAnimatorStateInfo(0).shortNameHash);
            Log("transition", () => a.GetAnimatorTransitionInfo(0).nameHash);
            Log("in transition", () => a.IsInTransition(0));
            Log("current clips", () => a.GetCurrentAnimatorClipInfoCount(0));
            AnimatorClipInfo[] clips = a.GetCurrentAnimatorClipInfo(0);
            Log("current clip", () => clips.Length == 1 ? clips[0].clipInstanceID + " " + F(clips[0].weight) : "length " + clips.Length);
            // A list whose array is longer than the result keeps its tail; its count and version move.
            List<AnimatorClipInfo> list = new List<AnimatorClipInfo>();
            for (int i = 0; i < 3; ++i)
                list.Add(new AnimatorClipInfo());
            FieldInfo items = typeof(List<AnimatorClipInfo>).GetField("_items", BindingFlags.Instance | BindingFlags.NonPublic);
            FieldInfo version = typeof(List<AnimatorClipInfo>).GetField("_version", BindingFlags.Instance | BindingFlags.NonPublic);
            object arrayBefore = items.GetValue(list);
            int versionBefore = (int)version.GetValue(list);
            a.GetCurrentAnimatorClipInfo(0, list);
            Log("list", () => list.Count + " " + list[0].clipInstanceID + " same array " + ReferenceEquals(arrayBefore, items.GetValue(list)) +
                " version +" + ((int)version.GetValue(list) - versionBefore));
            a.GetNextAnimatorClipInfo(0, list);
            Log("next list", () => list.Count + " version +" + ((int)version.GetValue(list) - versionBefore));
            List<AnimatorClipInfo> empty = new List<AnimatorClipInfo>();
            a.GetCurrentAnimatorClipInfo(0, empty);
            Log("grown list", () => empty.Count + " " + empty[0].clipInstanceID);
            a.CrossFade(11, 0.25f, 0, 0.0f, 0.0f);
            a.Update(0.0f);
            Log("after cross-fade", () => a.IsInTransition(0) + " " + a.GetNextAnimatorStateInfo(0).shortNameHash + " " + a.GetNextAnimatorClipInfoCount(0));
            AnimatorTransitionInfo t = a.GetAnimatorTransitionInfo(0);
            Log("transition record", () => t.fullPathHash + " " + t.userNameHash + " " + t.nameHash + " " + F(t.duration) + " " + F(t.normalizedTime) + " " + t.anyState);
            AnimatorStateInfo next = a.GetNextAnimatorStateInfo(0);
            Log("next record", () => next.shortNameHash + " " + next.fullPathHash + " " + F(next.normalizedTime) + " " + F(next.length) + " " + F(next.speed) + " " + next.tagHash + " " + next.loop);
        }

        // The clip record's object: a live object's wrapper, null for an id that resolves to nothing.
        public static void ClipObjects(int liveID, int goneID)
        {
            FieldInfo id = typeof(AnimatorClipInfo).GetField("m_ClipInstanceID", BindingFlags.Instance | BindingFlags.NonPublic);
            foreach (int value in new int[] { liveID, goneID, 0 })
            {
                object boxed = new AnimatorClipInfo();
                id.SetValue(boxed, value);
                KavriEngine.Object found = ((AnimatorClipInfo)boxed).clipObject;
                TestLog.Add(value == liveID ? "live " + (found != null ? found.GetType().Name : "null") : (found == null ? "null" : "found"));
            }
        }

        public static void Arrays(Animator a)
        {
            AnimatorControllerParameter[] parameters = a.parameters;
            string names = "";
            foreach (AnimatorControllerParameter p in parameters)
                names += " " + p.name + ":" + p.type;
            TestLog.Add("parameters" + names + " count " + a.parameterCount + " class " + parameters.GetType().GetElementType().FullName);
            QuietState one = a.GetBehaviour<QuietState>();
            QuietState[] all = a.GetBehaviours<QuietState>();
            StateMachineBehaviour[] none = a.GetBehaviours(12345, 0);
            TestLog.Add("behaviours " + (one != null ? one.GetType().Name : "null") + " " + all.Length + " " + all.GetType().GetElementType().Name + " " + none.Length);
        }

        static bool GraphHandleSet(KavriEngine.Playables.PlayableGraph graph)
        {
            FieldInfo handle = typeof(KavriEngine.Playables.PlayableGraph).GetField("m_Handle", BindingFlags.Instance | BindingFlags.NonPublic);
            return (IntPtr)handle.GetValue(graph) != IntPtr.Zero;
        }

        public static void Objects(Animator a, Transform own)
        {
            Log("avatarRoot is own transform", () => ReferenceEquals(a.avatarRoot, own));
            RuntimeAnimatorController controller = a.runtimeAnimatorController;
            Log("controller", () => controller != null ? controller.GetType().Name : "null");
            Log("avatar", () => a.avatar);
            Log("bone", () => a.GetBoneTransform(HumanBodyBones.Hips));
            Log("graph", () => GraphHandleSet(a.playableGraph));
            a.runtimeAnimatorController = null;
            Log("without controller", () => a.runtimeAnimatorController + " " + a.isInitialized + " " + a.GetLayerWeight(0) + " " + a.parameters.Length);
            a.runtimeAnimatorController = controller;
            a.Update(0.0f);
            Log("controller back", () => ReferenceEquals(a.runtimeAnimatorController, controller) + " " + a.isInitialized);
        }

        public static void Graph(Animator a)
        {
            Log("graph", () => GraphHandleSet(a.playableGraph) + " " + a.hasBoundPlayables);
        }

        public static void Recorder(Animator a)
        {
            Log("idle", () => a.recorderMode + " " + F(a.playbackTime));
            a.StartRecording(10);
            a.playbackTime = 0.5f;
            Log("recording", () => a.recorderMode + " " + F(a.playbackTime));
            float start = a.recorderStartTime, stop = a.recorderStopTime;
            a.recorderStartTime = start + 5.0f;
            a.recorderStopTime = stop + 5.0f;
            Log("times unchanged", () => (a.recorderStartTime == start) + " " + (a.recorderStopTime == stop));
            a.StopRecording();
            Log("stopped", () => a.recorderMode);
        }
    }
}

namespace KavriTest.Animation
{
    // The loops of the Animator call benchmarks: each call against an empty internal call of the
    // same signature.
    public static class AnimatorBench
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void EmptySetFloatString(Animator self, string name, float value);

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern AnimatorStateInfo CopyStateInfo(Animator self, int layer);

        public static int SetFloats(Animator a, int count)
        {
            for (int i = 0; i < count; ++i)
                a.SetFloat("Speed", i);
            return count;
        }

        public static int EmptySetFloats(Animator a, int count)
        {
            for (int i = 0; i < count; ++i)
                EmptySetFloatString(a, "Speed", i);
            return count;
        }

        public static int StateInfos(Animator a, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += a.GetCurrentAnimatorStateInfo(0).shortNameHash;
            return sum;
        }

        public static int CopiedStateInfos(Animator a, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += CopyStateInfo(a, 0).shortNameHash;
            return sum;
        }
    }
}

namespace KavriTest.Animation
{
    // A bound humanoid: goals, hints and bones by their script enumerations, the body through
    // references, and the look-at weights scaled by the overall weight.
    public static class HumanCalls
    {
        static Vector3 Vec(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static string F(float value) { return value.ToString("F2", System.Globalization.CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

        public static void Human(Animator a, Transform head, Transform leftHand)
        {
            TestLog.Add("human " + a.isHuman);
            a.bodyPosition = Vec(1, 2, 3);
            TestLog.Add("body " + V(a.bodyPosition));
            a.SetIKPosition(AvatarIKGoal.RightHand, Vec(4, 0, 0));
            a.SetIKPositionWeight(AvatarIKGoal.LeftHand, 0.25f);
            a.SetIKRotationWeight(AvatarIKGoal.RightFoot, 0.75f);
            a.SetIKHintPosition(AvatarIKHint.RightElbow, Vec(0, 5, 0));
            a.SetIKHintPositionWeight(AvatarIKHint.LeftKnee, 0.5f);
            TestLog.Add("goals " + V(a.GetIKPosition(AvatarIKGoal.RightHand)) + " " +
                F(a.GetIKPositionWeight(AvatarIKGoal.LeftHand)) + " " + F(a.GetIKPositionWeight(AvatarIKGoal.RightHand)) + " " +
                F(a.GetIKRotationWeight(AvatarIKGoal.RightFoot)));
            TestLog.Add("hints " + V(a.GetIKHintPosition(AvatarIKHint.RightElbow)) + " " +
                F(a.GetIKHintPositionWeight(AvatarIKHint.LeftKnee)));
            a.SetLookAtWeight(0.5f, 0.5f, 1.0f, 0.4f, 0.3f);
            TestLog.Add("bones " + ReferenceEquals(a.GetBoneTransform(HumanBodyBones.Head), head) + " " +
                ReferenceEquals(a.GetBoneTransform(HumanBodyBones.LeftHand), leftHand) + " " + (a.GetBoneTransform(HumanBodyBones.LastBone) == null));
        }
    }
}
