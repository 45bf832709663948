// Scripts of the legacy animation runtime tests: a clip's calls, the legacy component's calls and
// its states as one wrapper per state, each group with the exceptions its convention raises.
using System.Runtime.CompilerServices;
using KavriEngine;

namespace KavriTest.Animation
{
    public class NoScriptForThis : MonoBehaviour
    {
        public float value;
    }

    public static class LegacyProbe
    {
        // A straight curve from (0, 0) to (time, value) in the native curve behind the object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Line(AnimationCurve curve, float time, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float LocalY(GameObject go);

        public static AnimationCurve Linear(float time, float value)
        {
            AnimationCurve curve = new AnimationCurve();
            Line(curve, time, value);
            return curve;
        }
    }

    public static class LegacyCalls
    {
        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static Bounds B(Vector3 center, Vector3 extents) { Bounds b = new Bounds(); b.center = center; b.extents = extents; return b; }
        static string F(float value) { return value.ToString("F2", System.Globalization.CultureInfo.InvariantCulture); }

        static string Catch(System.Action action) { return Raised.By(action); }

        // The component's state list as the engine's own enumerator reaches it.
        static object Internal(KavriEngine.Animation animation, string method, params object[] arguments)
        {
            return typeof(KavriEngine.Animation).GetMethod(method, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).Invoke(animation, arguments);
        }
        static int StateCount(KavriEngine.Animation animation) { return (int)Internal(animation, "GetStateCount"); }
        static AnimationState StateAt(KavriEngine.Animation animation, int index) { return (AnimationState)Internal(animation, "GetStateAtIndex", index); }

        static string Events(AnimationClip clip)
        {
            string text = "";
            foreach (AnimationEvent e in clip.events)
                text += e.functionName + "@" + F(e.time) + "/" + e.intParameter + "/" + e.stringParameter + " ";
            return text.Trim();
        }

        static AnimationEvent Event(string name, float time, int value)
        {
            AnimationEvent e = new AnimationEvent();
            e.functionName = name;
            e.time = time;
            e.intParameter = value;
            e.stringParameter = name + "!";
            return e;
        }

        // A clip made by a script: its settings, bounds through the pointer, events and curves.
        public static AnimationClip Clip()
        {
            AnimationClip clip = new AnimationClip();
            TestLog.Add("new " + clip.empty + " " + clip.legacy + " " + clip.hasRootMotion + " " + F(clip.frameRate) + " " + clip.wrapMode);
            clip.frameRate = 30.0f;
            clip.frameRate = 0.0f;
            clip.wrapMode = WrapMode.PingPong;
            clip.legacy = true;
            clip.localBounds = B(V(1, 2, 3), V(4, 6, 8));
            Bounds b = clip.localBounds;
            TestLog.Add("set " + F(clip.frameRate) + " " + clip.wrapMode + " " + clip.legacy + " bounds " + F(b.center.x) + "," + F(b.center.y) + "," + F(b.center.z) + " " + F(b.extents.x) + "," + F(b.extents.y) + "," + F(b.extents.z));

            clip.AddEvent(Event("First", 0.5f, 1));
            clip.AddEvent(Event("Zero", 0.0f, 2));
            TestLog.Add("events " + Events(clip));
            AnimationEvent[] broken = { Event("A", 0.1f, 3), Event("B", 0.2f, 4), Event("C", 0.3f, 5), null };
            TestLog.Add("null element " + Catch(() => clip.events = broken) + " kept " + Events(clip));
            clip.events = new AnimationEvent[] { Event("Only", 0.25f, 7) };
            TestLog.Add("replaced " + Events(clip));
            clip.events = null;
            TestLog.Add("null array " + clip.events.Length);

            TestLog.Add("null type " + Catch(() => clip.SetCurve("", null, "localPosition.x", LegacyProbe.Linear(1, 1))));
            clip.SetCurve("", typeof(NoScriptForThis), "value", LegacyProbe.Linear(3, 1));
            TestLog.Add("no script length " + F(clip.length));
            clip.SetCurve("Child", typeof(Transform), "localPosition.x", LegacyProbe.Linear(2, 4));
            TestLog.Add("curve length " + F(clip.length));
            clip.SetCurve(null, typeof(Transform), null, null);
            clip.ClearCurves();
            TestLog.Add("cleared length " + F(clip.length));
            clip.SetCurve("", typeof(Transform), "localPosition.y", LegacyProbe.Linear(1, 3));
            return clip;
        }

        public static void SampleOnto(AnimationClip clip, GameObject go)
        {
            clip.SampleAnimation(go, 0.5f);
            TestLog.Add("sampled y " + F(LegacyProbe.LocalY(go)));
            TestLog.Add("null go " + Catch(() => clip.SampleAnimation(null, 0.0f)));
        }

        public static void DeadClip(AnimationClip clip)
        {
            TestLog.Add("length " + Catch(() => { float l = clip.length; }));
            TestLog.Add("events " + Catch(() => { AnimationEvent[] e = clip.events; }));
            TestLog.Add("bounds " + Catch(() => { Bounds b = clip.localBounds; }));
            TestLog.Add("sample " + Catch(() => clip.SampleAnimation(null, 0.0f)));
        }

        // The component with the clips "walk" (2 s) and "run" (1 s).
        public static void Component(KavriEngine.Animation animation, AnimationClip extra, Transform child)
        {
            TestLog.Add("clips " + animation.GetClipCount() + " states " + StateCount(animation) + " default " + (animation.clip == null ? "null" : animation.clip.name));
            animation.clip = extra;
            TestLog.Add("default " + animation.clip.name);
            animation.clip = null;
            TestLog.Add("default cleared " + (animation.clip == null));
            TestLog.Add("play " + animation.Play("walk") + " " + animation.isPlaying + " " + animation.IsPlaying("walk") + " " + animation.IsPlaying("run"));
            TestLog.Add("null name play " + animation.Play(null) + " playing " + animation.IsPlaying(null));

            AnimationState walk = animation["walk"];
            AnimationState again = StateAt(animation, 0);
            TestLog.Add("same wrapper " + ReferenceEquals(walk, again) + " " + walk.name + " missing " + (animation["nope"] == null));
            TestLog.Add("index -1 " + Catch(() => StateAt(animation, -1)));
            TestLog.Add("index count " + Catch(() => StateAt(animation, StateCount(animation))));

            walk.time = 0.5f;
            walk.speed = 2.0f;
            walk.layer = 3;
            walk.weight = 0.25f;
            walk.wrapMode = WrapMode.Loop;
            walk.blendMode = AnimationBlendMode.Additive;
            TestLog.Add("state " + F(walk.time) + " " + F(walk.normalizedTime) + " " + F(walk.length) + " " + F(walk.speed) + " " + F(walk.normalizedSpeed) + " " + walk.layer + " " + F(walk.weight) + " " + walk.wrapMode + " " + walk.blendMode + " " + walk.enabled + " clip " + walk.clip.name);
            walk.normalizedTime = 0.75f;
            walk.normalizedSpeed = 0.5f;
            TestLog.Add("normalized " + F(walk.time) + " " + F(walk.speed));
            walk.name = "stroll";
            walk.name = walk.name;
            TestLog.Add("renamed " + walk.name + " found " + (animation["stroll"] != null));
            walk.enabled = false;
            TestLog.Add("disabled " + walk.enabled);
            TestLog.Add("mix null " + Catch(() => walk.AddMixingTransform(null, true)));
            walk.AddMixingTransform(child, false);
            walk.RemoveMixingTransform(child);

            AnimationState queued = animation.PlayQueued("run", QueueMode.CompleteOthers, PlayMode.StopSameLayer);
            TestLog.Add("queued " + (queued != null) + " " + (queued != null ? queued.name : "") + " missing " + (animation.CrossFadeQueued("nope", 0.1f, QueueMode.PlayNow, PlayMode.StopAll) == null));
            animation.SyncLayer(2);
            animation.SyncLayer(2);
            animation.cullingType = AnimationCullingType.BasedOnRenderers;
            TestLog.Add("culling " + animation.cullingType + " " + animation.animateOnlyIfVisible);
            animation.animateOnlyIfVisible = false;
            animation.animatePhysics = true;
            animation.localBounds = B(V(1, 1, 1), V(1, 1, 1));
            Bounds b = animation.localBounds;
            TestLog.Add("settings " + animation.cullingType + " " + animation.animatePhysics + " bounds " + F(b.center.x) + " " + F(b.extents.z));
            animation.wrapMode = WrapMode.ClampForever;
            animation.playAutomatically = true;
            TestLog.Add("wrap " + animation.wrapMode + " auto " + animation.playAutomatically);
            animation.Stop();
            TestLog.Add("stopped " + animation.isPlaying);
            TestLog.Add("add null " + Catch(() => animation.AddClip(null, "x")));
            TestLog.Add("remove null " + Catch(() => animation.RemoveClip((AnimationClip)null)));
            animation.AddClip(extra, "extra");
            TestLog.Add("added " + animation.GetClipCount());
        }

        // A state whose native record went away, and the dead component.
        public static AnimationState Keep(KavriEngine.Animation animation, string name) { return animation[name]; }

        public static void DeadState(AnimationState state)
        {
            TestLog.Add("time " + Catch(() => { float t = state.time; }));
            TestLog.Add("name " + Catch(() => state.name = "x"));
            TestLog.Add("mix null transform " + Catch(() => state.AddMixingTransform(null, true)));
        }

        // An event a legacy state fired carries that state's one wrapper.
        public static void Sender(AnimationEvent e, AnimationState state)
        {
            TestLog.Add("legacy " + e.isFiredByLegacy + " same " + ReferenceEquals(e.m_StateSender, state) + " name " + e.m_StateSender.name);
        }

        public static void DefaultClip(KavriEngine.Animation animation) { TestLog.Add("default " + (animation.clip == null ? "null" : animation.clip.name)); }

        public static void DeadComponent(KavriEngine.Animation animation)
        {
            TestLog.Add("play " + Catch(() => animation.Play("walk")));
            TestLog.Add("state " + Catch(() => StateAt(animation, 0)));
            TestLog.Add("bounds " + Catch(() => { Bounds b = animation.localBounds; }));
        }
    }
}
