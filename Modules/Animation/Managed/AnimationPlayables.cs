// The animation playables and the animation output as scripts build them: each wraps the handle
// the engine gives back and calls the engine with the handle's address.
using System;
using System.Runtime.CompilerServices;
using KavriEngine.Playables;

namespace KavriEngine.Animations
{
    public partial struct AnimationClipPlayable
    {
        internal AnimationClipPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static AnimationClipPlayable Create(PlayableGraph graph, AnimationClip clip)
        {
            PlayableHandle handle = PlayableHandle.Null;
            if (!CreateHandleInternal_Injected(ref graph, clip, ref handle))
                return new AnimationClipPlayable(PlayableHandle.Null);
            return new AnimationClipPlayable(handle);
        }
        public AnimationClip GetAnimationClip() { return GetAnimationClipInternal(ref m_Handle); }
        public bool GetApplyFootIK() { return GetApplyFootIKInternal(ref m_Handle); }
        public void SetApplyFootIK(bool value) { SetApplyFootIKInternal(ref m_Handle, value); }
        internal bool GetRemoveStartOffset() { return GetRemoveStartOffsetInternal(ref m_Handle); }
        internal void SetRemoveStartOffset(bool value) { SetRemoveStartOffsetInternal(ref m_Handle, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, AnimationClip clip, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimationClip GetAnimationClipInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetApplyFootIKInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetApplyFootIKInternal(ref PlayableHandle handle, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRemoveStartOffsetInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRemoveStartOffsetInternal(ref PlayableHandle handle, bool value);
    }

    public partial struct AnimationMixerPlayable
    {
        internal AnimationMixerPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static AnimationMixerPlayable Create(PlayableGraph graph, int inputCount = 0, bool normalizeWeights = false)
        {
            PlayableHandle handle = PlayableHandle.Null;
            if (!CreateHandleInternal_Injected(ref graph, inputCount, normalizeWeights, ref handle))
                return new AnimationMixerPlayable(PlayableHandle.Null);
            return new AnimationMixerPlayable(handle);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, int inputCount, bool normalizeWeights, ref PlayableHandle handle);
    }

    public partial struct AnimationLayerMixerPlayable
    {
        internal AnimationLayerMixerPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static AnimationLayerMixerPlayable Create(PlayableGraph graph, int inputCount = 0)
        {
            PlayableHandle handle = PlayableHandle.Null;
            if (!CreateHandleInternal_Injected(ref graph, ref handle))
                return new AnimationLayerMixerPlayable(PlayableHandle.Null);
            handle.SetInputCount(inputCount);
            return new AnimationLayerMixerPlayable(handle);
        }
        public bool IsLayerAdditive(uint layerIndex) { return IsLayerAdditiveInternal(ref m_Handle, (int)layerIndex); }
        public void SetLayerAdditive(uint layerIndex, bool value) { SetLayerAdditiveInternal(ref m_Handle, (int)layerIndex, value); }
        public void SetLayerMaskFromAvatarMask(uint layerIndex, AvatarMask mask)
        {
            if (mask == null)
                throw new ArgumentNullException("mask");
            SetLayerMaskFromAvatarMaskInternal(ref m_Handle, (int)layerIndex, mask);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsLayerAdditiveInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLayerAdditiveInternal(ref PlayableHandle handle, int layerIndex, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLayerMaskFromAvatarMaskInternal(ref PlayableHandle handle, int layerIndex, AvatarMask mask);
    }

    public partial struct AnimationMotionXToDeltaPlayable
    {
        internal AnimationMotionXToDeltaPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static AnimationMotionXToDeltaPlayable Create(PlayableGraph graph)
        {
            PlayableHandle handle = PlayableHandle.Null;
            if (!CreateHandleInternal_Injected(ref graph, ref handle))
                return new AnimationMotionXToDeltaPlayable(PlayableHandle.Null);
            return new AnimationMotionXToDeltaPlayable(handle);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, ref PlayableHandle handle);
    }

    public partial struct AnimationOffsetPlayable
    {
        internal AnimationOffsetPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static AnimationOffsetPlayable Create(PlayableGraph graph, Vector3 position, Quaternion rotation, int inputCount)
        {
            PlayableHandle handle = PlayableHandle.Null;
            if (!CreateHandleInternal_Injected(ref graph, ref position, ref rotation, ref handle))
                return new AnimationOffsetPlayable(PlayableHandle.Null);
            handle.SetInputCount(inputCount);
            return new AnimationOffsetPlayable(handle);
        }
        public Vector3 GetPosition() { Vector3 value; GetPositionInternal_Injected(ref m_Handle, out value); return value; }
        public void SetPosition(Vector3 value) { SetPositionInternal_Injected(ref m_Handle, ref value); }
        public Quaternion GetRotation() { Quaternion value; GetRotationInternal_Injected(ref m_Handle, out value); return value; }
        public void SetRotation(Quaternion value) { SetRotationInternal_Injected(ref m_Handle, ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, ref Vector3 position, ref Quaternion rotation, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetPositionInternal_Injected(ref PlayableHandle handle, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPositionInternal_Injected(ref PlayableHandle handle, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRotationInternal_Injected(ref PlayableHandle handle, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRotationInternal_Injected(ref PlayableHandle handle, ref Quaternion value);
    }

    public partial struct AnimatorControllerPlayable
    {
        internal AnimatorControllerPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static AnimatorControllerPlayable Create(PlayableGraph graph, RuntimeAnimatorController controller)
        {
            PlayableHandle handle = PlayableHandle.Null;
            if (!CreateHandleInternal_Injected(ref graph, controller, ref handle))
                return new AnimatorControllerPlayable(PlayableHandle.Null);
            return new AnimatorControllerPlayable(handle);
        }

        // A handle of any playable, as a script may cast it.
        internal static AnimatorControllerPlayable FromHandle(PlayableHandle handle) { return new AnimatorControllerPlayable(handle); }

        public RuntimeAnimatorController GetAnimatorController() { return GetAnimatorControllerInternal(ref m_Handle); }
        public int GetLayerCount() { return GetLayerCountInternal(ref m_Handle); }
        public string GetLayerName(int layerIndex) { return GetLayerNameInternal(ref m_Handle, layerIndex); }
        public int GetLayerIndex(string layerName) { return GetLayerIndexInternal(ref m_Handle, layerName); }
        public float GetLayerWeight(int layerIndex) { return GetLayerWeightInternal(ref m_Handle, layerIndex); }
        public void SetLayerWeight(int layerIndex, float weight) { SetLayerWeightInternal(ref m_Handle, layerIndex, weight); }
        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex) { AnimatorStateInfo info; GetCurrentAnimatorStateInfoInternal_Injected(ref m_Handle, layerIndex, out info); return info; }
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex) { AnimatorStateInfo info; GetNextAnimatorStateInfoInternal_Injected(ref m_Handle, layerIndex, out info); return info; }
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex) { AnimatorTransitionInfo info; GetAnimatorTransitionInfoInternal_Injected(ref m_Handle, layerIndex, out info); return info; }
        public int GetCurrentAnimatorClipInfoCount(int layerIndex) { return GetAnimatorClipInfoCountInternal(ref m_Handle, layerIndex, true); }
        public int GetNextAnimatorClipInfoCount(int layerIndex) { return GetAnimatorClipInfoCountInternal(ref m_Handle, layerIndex, false); }
        public AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex) { return GetCurrentAnimatorClipInfoInternal(ref m_Handle, layerIndex); }
        public AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex) { return GetNextAnimatorClipInfoInternal(ref m_Handle, layerIndex); }
        public void GetCurrentAnimatorClipInfo(int layerIndex, System.Collections.Generic.List<AnimatorClipInfo> clips)
        {
            if (clips == null)
                throw new ArgumentNullException("clips");
            INTERNAL_CALL_GetAnimatorClipInfoInternal(ref m_Handle, layerIndex, true, clips);
        }
        public AnimatorControllerParameter[] GetParameters() { return INTERNAL_CALL_GetParametersArrayInternal(ref m_Handle); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetAnimatorClipInfoInternal(ref PlayableHandle handle, int layerIndex, bool isCurrent, object clips);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorControllerParameter[] INTERNAL_CALL_GetParametersArrayInternal(ref PlayableHandle handle);
        internal string ResolveHash(int hash) { return ResolveHashInternal(ref m_Handle, hash); }
        public bool IsInTransition(int layerIndex) { return IsInTransitionInternal(ref m_Handle, layerIndex); }
        public int GetParameterCount() { return GetParameterCountInternal(ref m_Handle); }
        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer, float fixedTime) { CrossFadeInFixedTimeInternal(ref m_Handle, stateNameHash, transitionDuration, layer, fixedTime); }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer, float normalizedTime) { CrossFadeInternal(ref m_Handle, stateNameHash, transitionDuration, layer, normalizedTime); }
        public void PlayInFixedTime(int stateNameHash, int layer, float fixedTime) { PlayInFixedTimeInternal(ref m_Handle, stateNameHash, layer, fixedTime); }
        public void Play(int stateNameHash, int layer, float normalizedTime) { PlayInternal(ref m_Handle, stateNameHash, layer, normalizedTime); }
        public bool HasState(int layerIndex, int stateID) { return HasStateInternal(ref m_Handle, layerIndex, stateID); }

        public void SetFloat(string name, float value) { SetFloatString(ref m_Handle, name, value); }
        public void SetFloat(int id, float value) { SetFloatID(ref m_Handle, id, value); }
        public float GetFloat(string name) { return GetFloatString(ref m_Handle, name); }
        public float GetFloat(int id) { return GetFloatID(ref m_Handle, id); }
        public void SetBool(string name, bool value) { SetBoolString(ref m_Handle, name, value); }
        public void SetBool(int id, bool value) { SetBoolID(ref m_Handle, id, value); }
        public bool GetBool(string name) { return GetBoolString(ref m_Handle, name); }
        public bool GetBool(int id) { return GetBoolID(ref m_Handle, id); }
        public void SetInteger(string name, int value) { SetIntegerString(ref m_Handle, name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(ref m_Handle, id, value); }
        public int GetInteger(string name) { return GetIntegerString(ref m_Handle, name); }
        public int GetInteger(int id) { return GetIntegerID(ref m_Handle, id); }
        public void SetTrigger(string name) { SetTriggerString(ref m_Handle, name); }
        public void SetTrigger(int id) { SetTriggerID(ref m_Handle, id); }
        public void ResetTrigger(string name) { ResetTriggerString(ref m_Handle, name); }
        public void ResetTrigger(int id) { ResetTriggerID(ref m_Handle, id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(ref m_Handle, name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(ref m_Handle, id); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int StringToHash(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateHandleInternal_Injected(ref PlayableGraph graph, RuntimeAnimatorController controller, ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RuntimeAnimatorController GetAnimatorControllerInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLayerCountInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetLayerNameInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLayerIndexInternal(ref PlayableHandle handle, string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLayerWeightInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLayerWeightInternal(ref PlayableHandle handle, int layerIndex, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCurrentAnimatorStateInfoInternal_Injected(ref PlayableHandle handle, int layerIndex, out AnimatorStateInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetNextAnimatorStateInfoInternal_Injected(ref PlayableHandle handle, int layerIndex, out AnimatorStateInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetAnimatorTransitionInfoInternal_Injected(ref PlayableHandle handle, int layerIndex, out AnimatorTransitionInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAnimatorClipInfoCountInternal(ref PlayableHandle handle, int layerIndex, bool current);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorClipInfo[] GetCurrentAnimatorClipInfoInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimatorClipInfo[] GetNextAnimatorClipInfoInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string ResolveHashInternal(ref PlayableHandle handle, int hash);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsInTransitionInternal(ref PlayableHandle handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetParameterCountInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CrossFadeInFixedTimeInternal(ref PlayableHandle handle, int stateNameHash, float transitionDuration, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CrossFadeInternal(ref PlayableHandle handle, int stateNameHash, float transitionDuration, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PlayInFixedTimeInternal(ref PlayableHandle handle, int stateNameHash, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PlayInternal(ref PlayableHandle handle, int stateNameHash, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool HasStateInternal(ref PlayableHandle handle, int layerIndex, int stateID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFloatString(ref PlayableHandle handle, string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFloatID(ref PlayableHandle handle, int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFloatString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFloatID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBoolString(ref PlayableHandle handle, string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBoolID(ref PlayableHandle handle, int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetBoolString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetBoolID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIntegerString(ref PlayableHandle handle, string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIntegerID(ref PlayableHandle handle, int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetIntegerString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetIntegerID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTriggerString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTriggerID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ResetTriggerString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ResetTriggerID(ref PlayableHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsParameterControlledByCurveString(ref PlayableHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsParameterControlledByCurveID(ref PlayableHandle handle, int id);
    }

    public partial struct AnimationPlayableOutput
    {
        internal AnimationPlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }

        public static AnimationPlayableOutput Create(PlayableGraph graph, string name, Animator target)
        {
            PlayableOutputHandle handle;
            if (!AnimationPlayableGraphExtensions.InternalCreateAnimationOutput(ref graph, name, out handle))
                return new AnimationPlayableOutput(PlayableOutputHandle.Null);
            AnimationPlayableOutput output = new AnimationPlayableOutput(handle);
            output.SetTarget(target);
            return output;
        }
        public Animator GetTarget() { return InternalGetTarget(ref m_Handle); }
        public void SetTarget(Animator value) { InternalSetTarget(ref m_Handle, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Animator InternalGetTarget(ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalSetTarget(ref PlayableOutputHandle handle, Animator target);
    }

    internal static class AnimationPlayableGraphExtensions
    {
        internal static void SyncUpdateAndTimeMode(this PlayableGraph graph, Animator animator) { InternalSyncUpdateAndTimeMode(ref graph, animator); }
        internal static void DestroyOutput(this PlayableGraph graph, PlayableOutputHandle handle) { InternalDestroyOutput(ref graph, ref handle); }
        internal static int GetAnimationOutputCount(this PlayableGraph graph) { return InternalAnimationOutputCount(ref graph); }
        internal static bool GetAnimationOutput(this PlayableGraph graph, int index, out AnimationPlayableOutput output)
        {
            PlayableOutputHandle handle;
            if (InternalGetAnimationOutput(ref graph, index, out handle))
            {
                output = new AnimationPlayableOutput(handle);
                return true;
            }
            output = new AnimationPlayableOutput(PlayableOutputHandle.Null);
            return false;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalCreateAnimationOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalSyncUpdateAndTimeMode(ref PlayableGraph graph, Animator animator);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalDestroyOutput(ref PlayableGraph graph, ref PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int InternalAnimationOutputCount(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool InternalGetAnimationOutput(ref PlayableGraph graph, int index, out PlayableOutputHandle handle);
    }
}
