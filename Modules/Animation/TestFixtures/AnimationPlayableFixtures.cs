// Scripts of the animation playable runtime tests: a controller playable's calls by name and by
// id, a destroyed one and a handle of another class taken as one; the clip, offset, mixer and
// layer mixer playables; the animation output and the graph's animation-output calls.
using System.Reflection;
using KavriEngine;
using KavriEngine.Animations;
using KavriEngine.Playables;

namespace KavriTest.Animation
{
    public static class PlayableCalls
    {
        static string F(float value) { return value.ToString("F2", System.Globalization.CultureInfo.InvariantCulture); }

        static string Catch(System.Action action) { return Raised.By(action); }

        static object Internal(System.Type type, string method, object target, params object[] arguments)
        {
            foreach (MethodInfo info in type.GetMethods(BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static | BindingFlags.Instance))
                if (info.Name == method && info.GetParameters().Length == arguments.Length)
                    return info.Invoke(target, arguments);
            throw new System.MissingMethodException(method);
        }

        static string Parameters(AnimatorControllerPlayable p)
        {
            return F(p.GetFloat("Speed")) + " " + p.GetBool("Flag") + " " + p.GetInteger("Count") + " " + F(p.GetFloat(Animator.StringToHash("Speed")));
        }

        public static void Controller(RuntimeAnimatorController controller, AnimationClip clip)
        {
            PlayableGraph graph = PlayableGraph.Create();
            AnimatorControllerPlayable p = AnimatorControllerPlayable.Create(graph, controller);
            TestLog.Add("controller " + (p.GetAnimatorController() == controller) + " layers " + p.GetLayerCount() + " name " + p.GetLayerName(0) +
                " index " + p.GetLayerIndex(p.GetLayerName(0)) + " null index " + p.GetLayerIndex(null) + " parameters " + p.GetParameterCount());
            TestLog.Add("hash " + (AnimatorControllerPlayable.StringToHash("Speed") == Animator.StringToHash("Speed")) + " " + AnimatorControllerPlayable.StringToHash(null));

            p.SetFloat("Speed", 0.5f);
            p.SetBool(Animator.StringToHash("Flag"), true);
            p.SetInteger("Count", 3);
            TestLog.Add("set " + Parameters(p));
            TestLog.Add("wrong type " + F(p.GetFloat("Flag")) + " missing " + p.GetInteger("Nope") + " curve " + p.IsParameterControlledByCurve("Nope") + " " + p.IsParameterControlledByCurve("Speed"));
            p.SetFloat(null, 2.0f);
            p.SetTrigger("Jump");
            p.ResetTrigger(Animator.StringToHash("Jump"));
            TestLog.Add("jump " + p.GetBool("Jump"));

            p.SetLayerWeight(0, 0.75f);
            TestLog.Add("states " + p.HasState(0, 11) + " " + p.HasState(0, 99) + " transition " + p.IsInTransition(0) + " weight " + F(p.GetLayerWeight(0)));
            AnimatorTransitionInfo none = p.GetAnimatorTransitionInfo(7);
            AnimatorStateInfo missing = p.GetNextAnimatorStateInfo(7);
            TestLog.Add("bad layer " + none.fullPathHash + " " + F(none.duration) + " " + none.anyState + " " + missing.shortNameHash + " " + F(missing.length) + " clips " + p.GetCurrentAnimatorClipInfo(7).Length);
            string names = "";
            foreach (AnimatorControllerParameter parameter in p.GetParameters())
                names += parameter.name + " ";
            System.Collections.Generic.List<AnimatorClipInfo> list = new System.Collections.Generic.List<AnimatorClipInfo>();
            list.Add(new AnimatorClipInfo());
            list.Add(new AnimatorClipInfo());
            p.GetCurrentAnimatorClipInfo(7, list);
            TestLog.Add("parameter names " + names.Trim() + " list " + list.Count + " null list " + Catch(() => p.GetCurrentAnimatorClipInfo(0, null)));
            p.Play(11, 0, 0.5f);
            p.CrossFade(10, 0.25f, 0, 0.0f);

            // A handle of another class taken as a controller playable: neutral answers.
            AnimationClipPlayable other = AnimationClipPlayable.Create(graph, clip);
            AnimatorControllerPlayable wrong = (AnimatorControllerPlayable)Internal(typeof(AnimatorControllerPlayable), "FromHandle", null, other.GetHandle());
            wrong.SetFloat("Speed", 9.0f);
            TestLog.Add("other class " + wrong.GetLayerCount() + " " + F(wrong.GetFloat("Speed")) + " " + (wrong.GetAnimatorController() == null) + " " + wrong.GetCurrentAnimatorClipInfo(0).Length);

            // Destroyed: parameter calls leave it alone and read zero; the others raise.
            graph.DestroyPlayable(p);
            p.SetFloat("Speed", 1.0f);
            p.SetInteger(Animator.StringToHash("Count"), 4);
            p.SetTrigger("Jump");
            TestLog.Add("destroyed " + Parameters(p) + " " + p.IsParameterControlledByCurve("Speed"));
            TestLog.Add("destroyed layers " + Catch(() => p.GetLayerCount()) + " parameters " + Catch(() => p.GetParameters()));
            graph.Destroy();
        }

        public static void Others(AnimationClip clip, Animator animator)
        {
            PlayableGraph graph = PlayableGraph.Create();
            AnimationClipPlayable c = AnimationClipPlayable.Create(graph, clip);
            c.SetApplyFootIK(true);
            TestLog.Add("clip " + (c.GetAnimationClip() == clip) + " foot " + c.GetApplyFootIK() + " null clip " + (AnimationClipPlayable.Create(graph, null).GetAnimationClip() == null));

            Vector3 position; position.x = 1; position.y = 2; position.z = 3;
            Quaternion rotation; rotation.x = 0; rotation.y = 0; rotation.z = 0.6f; rotation.w = 0.8f;
            AnimationOffsetPlayable o = AnimationOffsetPlayable.Create(graph, position, rotation, 1);
            Vector3 p = o.GetPosition();
            Quaternion q = o.GetRotation();
            TestLog.Add("offset " + F(p.x) + " " + F(p.y) + " " + F(p.z) + " " + F(q.z) + " " + F(q.w));
            position.y = -5;
            o.SetPosition(position);
            TestLog.Add("moved " + F(o.GetPosition().y));

            TestLog.Add("mixer " + AnimationMixerPlayable.Create(graph, 3, true).GetInputCount() + " negative " + Catch(() => AnimationMixerPlayable.Create(graph, -1, false)));
            AnimationLayerMixerPlayable layers = AnimationLayerMixerPlayable.Create(graph, 2);
            layers.SetLayerAdditive(1, true);
            TestLog.Add("layers " + layers.IsLayerAdditive(0) + " " + layers.IsLayerAdditive(1) + " mask " + Catch(() => layers.SetLayerMaskFromAvatarMask(1, new AvatarMask())) +
                " null mask " + Catch(() => layers.SetLayerMaskFromAvatarMask(1, null)));

            System.Type extensions = typeof(AnimationPlayableOutput).Assembly.GetType("KavriEngine.Animations.AnimationPlayableGraphExtensions");
            AnimationPlayableOutput output = AnimationPlayableOutput.Create(graph, "", animator);
            AnimationPlayableOutput.Create(graph, "second", null);
            object[] found = { graph, 2, null };
            bool beyond = (bool)extensions.GetMethod("GetAnimationOutput", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, found);
            TestLog.Add("output " + (output.GetTarget() == animator) + " count " + Internal(extensions, "GetAnimationOutputCount", null, graph) + " beyond " + beyond);
            animator.updateMode = AnimatorUpdateMode.UnscaledTime;
            Internal(extensions, "SyncUpdateAndTimeMode", null, graph, animator);
            TestLog.Add("unscaled " + graph.GetTimeUpdateMode());
            animator.updateMode = AnimatorUpdateMode.AnimatePhysics;
            Internal(extensions, "SyncUpdateAndTimeMode", null, graph, animator);
            TestLog.Add("physics " + graph.GetTimeUpdateMode());
            Internal(extensions, "DestroyOutput", null, graph, output.GetHandle());
            TestLog.Add("after destroy " + Internal(extensions, "GetAnimationOutputCount", null, graph));
            graph.Destroy();
            TestLog.Add("dead graph " + Catch(() => AnimationMixerPlayable.Create(graph, 1, false)));
        }
    }
}
