// Scripts of the playables runtime tests: behaviours that log every callback the graph makes,
// classes that define some, none or look-alike methods (for the method cache), field layouts for
// the field binding, playable assets, and drivers that use the scripting API as games do.
using System;
using System.Runtime.InteropServices;
using System.Threading;
using KavriEngine;
using KavriEngine.Playables;

namespace KavriTest.Playables
{
    public class UserDataObject : KavriEngine.Object
    {
        public string label = "";
    }

    // Logs each of the ten methods with what it received.
    public class LoggingBehaviour : PlayableBehaviour
    {
        public string label = "";
        public static int mainThreadId;
        public static bool offMainThread;

        void Log(string text)
        {
            if (Thread.CurrentThread.ManagedThreadId != mainThreadId)
                offMainThread = true;
            TestLog.Add(label + " " + text);
        }

        static string Frame(FrameData info)
        {
            return "dt " + info.deltaTime.ToString("0.###") + " w " + info.weight.ToString("0.##") + " ew " + info.effectiveWeight.ToString("0.##")
                + " speed " + info.effectiveSpeed.ToString("0.##") + " " + info.evaluationType + (info.seekOccurred ? " seek" : "")
                + (info.timeLooped ? " looped" : "") + (info.timeHeld ? " held" : "");
        }

        public override void OnGraphStart(Playable playable) { Log("OnGraphStart"); }
        public override void OnGraphStop(Playable playable) { Log("OnGraphStop"); }
        public override void OnPlayableCreate(Playable playable) { Log("OnPlayableCreate valid " + playable.IsValid()); }
        public override void OnPlayableDestroy(Playable playable) { Log("OnPlayableDestroy"); }
        public override void OnBehaviourDelay(Playable playable, FrameData info) { Log("OnBehaviourDelay " + Frame(info)); }
        public override void OnBehaviourPlay(Playable playable, FrameData info) { Log("OnBehaviourPlay " + Frame(info)); }
        public override void OnBehaviourPause(Playable playable, FrameData info) { Log("OnBehaviourPause " + Frame(info)); }
        public override void PrepareData(Playable playable, FrameData info) { Log("PrepareData " + Frame(info)); }
        public override void PrepareFrame(Playable playable, FrameData info)
        {
            Log("PrepareFrame " + Frame(info) + " time " + playable.GetTime().ToString("0.###"));
        }
        public override void ProcessFrame(Playable playable, FrameData info, object playerData)
        {
            UserDataObject data = playerData as UserDataObject;
            Log("ProcessFrame " + Frame(info) + " data " + (data != null ? data.label : "none"));
        }
    }

    public class ProcessOnly : PlayableBehaviour
    {
        public override void ProcessFrame(Playable playable, FrameData info, object playerData) {}
    }

    public class NoMethods : PlayableBehaviour
    {
        public int value;
    }

    // Methods of the ten names whose parameters are not what the engine passes.
    public class LookAlikes : PlayableBehaviour
    {
        public void ProcessFrame(string text) { TestLog.Add("look-alike " + text); }
        public static void OnGraphStart(Playable playable, int extra) {}
    }

    public class LookAlikeAndReal : PlayableBehaviour
    {
        public void PrepareFrame(string text) {}
        public override void PrepareFrame(Playable playable, FrameData info) {}
    }

    public class NonGenericBase : PlayableBehaviour
    {
        public override void PrepareFrame(Playable playable, FrameData info) {}
    }

    public class GenericChild<T> : NonGenericBase
    {
        public override void ProcessFrame(Playable playable, FrameData info, object playerData) {}
    }

    public class GenericDirect<T> : PlayableBehaviour
    {
    }

    // Not a behaviour: searched up to, not including, the root of its hierarchy.
    public class PlainClass
    {
        public void PrepareFrame(Playable playable, FrameData info) {}
    }

    public class PlainDerived : PlainClass
    {
    }

    // Queues a command from every command callback: the graph is stopped when it starts and played
    // when it stops.
    public class Toggler : PlayableBehaviour
    {
        public static int count;
        public override void OnBehaviourPlay(Playable playable, FrameData info) { ++count; playable.GetGraph().Stop(); }
        public override void OnBehaviourPause(Playable playable, FrameData info) { ++count; playable.GetGraph().Play(); }
    }

    public struct InnerValues
    {
        public int padding;
        public float x;
        public double wide;
        public bool flag;
    }

    public struct OuterValues
    {
        public double first;
        public InnerValues inner;
    }

    public class ReferenceHolder
    {
        public float x;
    }

    public class FieldBase : PlayableBehaviour
    {
        public float shadowed;
        public float baseOnly;
    }

    public class FieldScript : FieldBase
    {
        public new float shadowed;
        public float single;
        public double wide;
        public bool flag;
        public int whole;
        public string text;
        public ReferenceHolder holder;
        public InnerValues inner;
        public OuterValues outer;
        public static float shared;
    }

    public class ScriptableFields : ScriptableObject
    {
        public float own;
    }

    public class TimedAsset : PlayableAsset
    {
        public override Playable MakePlayable(PlayableGraph graph, GameObject owner)
        {
            ScriptPlayable<LoggingBehaviour> playable = ScriptPlayable<LoggingBehaviour>.Create(graph, 1);
            playable.GetBehaviour().label = owner == null ? "asset without owner" : "asset";
            return playable;
        }
        public override double duration { get { return 2.5; } }
    }

    public class SilentAsset : PlayableAsset
    {
        public override Playable MakePlayable(PlayableGraph graph, GameObject owner) { return Playable.Null; }
        public override double duration { get { throw new InvalidOperationException("no duration"); } }
    }

    public static class PlayableScripting
    {
        static PlayableGraph s_Graph;

        static string Catch(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static void LogHandle(string name, Func<object> action)
        {
            try
            {
                TestLog.Add(name + " " + action());
            }
            catch (Exception e)
            {
                TestLog.Add(name + " " + e.GetType().Name + ": " + (e is ArgumentNullException ? ((ArgumentNullException)e).ParamName : e.Message));
            }
        }

        public static void FrameDataLayout()
        {
            Type type = typeof(FrameData);
            TestLog.Add("size " + Marshal.SizeOf(type) + " delta " + Marshal.OffsetOf(type, "m_DeltaTime") + " weight " + Marshal.OffsetOf(type, "m_Weight")
                + " delay " + Marshal.OffsetOf(type, "m_EffectiveParentDelay") + " flags " + Marshal.OffsetOf(type, "m_Flags"));
            TestLog.Add("handle " + Marshal.SizeOf(typeof(PlayableHandle)) + " playable " + Marshal.SizeOf(typeof(Playable)));
        }

        // A root with a delayed child under a script output whose user data the process pass hands on.
        public static void Callbacks()
        {
            LoggingBehaviour.mainThreadId = Thread.CurrentThread.ManagedThreadId;
            s_Graph = PlayableGraph.Create();
            ScriptPlayable<LoggingBehaviour> root = ScriptPlayable<LoggingBehaviour>.Create(s_Graph, new LoggingBehaviour { label = "root" }, 1);
            ScriptPlayable<LoggingBehaviour> child = ScriptPlayable<LoggingBehaviour>.Create(s_Graph, new LoggingBehaviour { label = "child" });
            s_Graph.Connect(child, 0, root, 0);
            root.SetInputWeight(0, 0.5f);
            child.SetDelay(0.15);
            ScriptPlayableOutput output = ScriptPlayableOutput.Create(s_Graph, "output");
            output.SetSourcePlayable(root);
            output.SetUserData(new UserDataObject { label = "user" });
            TestLog.Add("evaluate 0.1");
            s_Graph.Evaluate(0.1f);
            TestLog.Add("evaluate 0.1");
            s_Graph.Evaluate(0.1f);
            TestLog.Add("set time");
            root.SetTime(5.0);
            s_Graph.Evaluate(0.1f);
            TestLog.Add("destroy child");
            s_Graph.DestroyPlayable(child);
            TestLog.Add("destroy graph");
            s_Graph.Destroy();
        }

        public static void ValidatorsAsScriptsSeeThem()
        {
            PlayableGraph never = new PlayableGraph();
            LogHandle("default graph", () => { never.Play(); return "played"; });
            LogHandle("default graph valid", () => never.IsValid());
            PlayableGraph graph = PlayableGraph.Create();
            Playable playable = Playable.Create(graph, 1);
            // A default source stands for no playable: the destination's input 0 is cleared.
            LogHandle("default playable", () => graph.Connect(new Playable(), 0, playable, 0));
            LogHandle("default as destination", () => graph.Connect(playable, 0, new Playable(), 0));
            LogHandle("default time", () => new Playable().GetTime());
            LogHandle("null time", () => Playable.Null.GetTime());
            LogHandle("input count -1", () => { playable.SetInputCount(-1); return "set"; });
            LogHandle("null input", () => playable.GetInput(-1).IsNull());
            graph.Destroy();
            LogHandle("destroyed graph", () => { graph.Play(); return "played"; });
            LogHandle("destroyed graph valid", () => graph.IsValid());
            LogHandle("playable of destroyed graph valid", () => playable.IsValid());
        }

        public static void TexturePlayablesAsScriptsSeeThem()
        {
            PlayableGraph graph = PlayableGraph.Create();
            KavriEngine.Experimental.Playables.CameraPlayable camera = KavriEngine.Experimental.Playables.CameraPlayable.Create(graph, null);
            LogHandle("camera", () => camera.GetCamera() == null);
            LogHandle("camera is a playable", () => ((Playable)camera).GetPlayableType().Name);
            KavriEngine.Experimental.Playables.TextureMixerPlayable mixer = KavriEngine.Experimental.Playables.TextureMixerPlayable.Create(graph);
            LogHandle("mixer inputs", () => ((Playable)mixer).GetInputCount() + " " + ((Playable)mixer).GetInput(0).IsNull() + " " + ((Playable)mixer).GetInput(1).IsNull());
            LogHandle("into the camera", () => graph.Connect(mixer, 0, camera, 0));
            LogHandle("mixer outputs", () => ((Playable)mixer).GetOutput(0).IsNull());
            KavriEngine.Experimental.Playables.MaterialEffectPlayable effect = KavriEngine.Experimental.Playables.MaterialEffectPlayable.Create(graph, null);
            LogHandle("effect pass", () => effect.GetPass() + " " + (effect.GetMaterial() == null));
            effect.SetPass(2);
            LogHandle("effect pass set", () => effect.GetPass());
            LogHandle("effect as camera", () => (KavriEngine.Experimental.Playables.CameraPlayable)(Playable)effect);
            KavriEngine.Experimental.Playables.TexturePlayableOutput first = KavriEngine.Experimental.Playables.TexturePlayableOutput.Create(graph, "screen", null);
            KavriEngine.Experimental.Playables.TexturePlayableOutput second = KavriEngine.Experimental.Playables.TexturePlayableOutput.Create(graph, "screen", null);
            LogHandle("outputs", () => graph.GetOutputCount() + " " + (first.GetTarget() == null) + " " + (second.GetTarget() == null));
            graph.Destroy();
        }

        public static void ScriptPlayableOnMainBucket()
        {
            LoggingBehaviour.mainThreadId = Thread.CurrentThread.ManagedThreadId;
            LoggingBehaviour.offMainThread = false;
            s_Graph = PlayableGraph.Create();
            s_Graph.SetTimeUpdateMode(DirectorUpdateMode.GameTime);
            ScriptPlayable<LoggingBehaviour> root = ScriptPlayable<LoggingBehaviour>.Create(s_Graph, new LoggingBehaviour { label = "main" });
            ScriptPlayableOutput.Create(s_Graph, "main").SetSourcePlayable(root);
            s_Graph.Play();
        }

        public static void PlainGraphOnWorkers()
        {
            PlayableGraph graph = PlayableGraph.Create();
            graph.SetTimeUpdateMode(DirectorUpdateMode.GameTime);
            Playable root = Playable.Create(graph, 1);
            Playable child = Playable.Create(graph);
            graph.Connect(child, 0, root, 0);
            ScriptPlayableOutput.Create(graph, "plain").SetSourcePlayable(root);
            graph.Play();
        }

        public static object MakeGenericChildOfInt() { return new GenericChild<int>(); }
        public static object MakeGenericChildOfString() { return new GenericChild<string>(); }

        public static void ReportThreads()
        {
            TestLog.Add("off main thread " + LoggingBehaviour.offMainThread);
        }

        public static void DestroyGraph()
        {
            s_Graph.Destroy();
        }

        public static void Toggle()
        {
            Toggler.count = 0;
            s_Graph = PlayableGraph.Create();
            ScriptPlayable<Toggler> playable = ScriptPlayable<Toggler>.Create(s_Graph);
            ScriptPlayableOutput.Create(s_Graph, "toggle").SetSourcePlayable(playable);
            s_Graph.Play();
        }

        public static void ReportToggles()
        {
            TestLog.Add("toggles " + Toggler.count);
        }

        public static void StopToggling()
        {
            s_Graph.Destroy();
        }
    }
}
