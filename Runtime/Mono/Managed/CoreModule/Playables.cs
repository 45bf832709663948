// Playable graphs as scripts see them: value types that copy the engine's handles {node, version}
// and reach the graphs, playables and outputs behind them through internal calls; the behaviour
// class whose methods a script playable's graph calls; and assets that make playables.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine.Playables
{
    public enum PlayState
    {
        Paused = 0,
        Playing = 1,
        Delayed = 2,
    }

    public enum DirectorUpdateMode
    {
        DSPClock = 0,
        GameTime = 1,
        UnscaledGameTime = 2,
        Manual = 3,
    }

    public interface IPlayable
    {
        PlayableHandle GetHandle();
    }

    public interface IPlayableOutput
    {
        PlayableOutputHandle GetHandle();
    }

    public interface IPlayableBehaviour
    {
        void OnGraphStart(Playable playable);
        void OnGraphStop(Playable playable);
        void OnPlayableCreate(Playable playable);
        void OnPlayableDestroy(Playable playable);
        void OnBehaviourDelay(Playable playable, FrameData info);
        void OnBehaviourPlay(Playable playable, FrameData info);
        void OnBehaviourPause(Playable playable, FrameData info);
        void PrepareData(Playable playable, FrameData info);
        void PrepareFrame(Playable playable, FrameData info);
        void ProcessFrame(Playable playable, FrameData info, object playerData);
    }

    // What a graph hands a playable's methods about the frame: the engine fills it field by field.
    [StructLayout(LayoutKind.Sequential)]
    public struct FrameData
    {
        [Flags]
        internal enum Flags
        {
            Evaluate = 1,
            SeekOccured = 2,
            Loop = 4,
            Hold = 8,
        }

        public enum EvaluationType
        {
            Evaluate = 0,
            Playback = 1,
        }

        internal ulong m_FrameID;
        internal double m_DeltaTime;
        internal float m_Weight;
        internal float m_EffectiveWeight;
        internal double m_EffectiveParentDelay;
        internal float m_EffectiveParentSpeed;
        internal float m_EffectiveSpeed;
        internal Flags m_Flags;
        // Keeps the record 48 bytes on every build, as the engine writes it.
        int m_Reserved;

        bool HasFlags(Flags flag) { return (m_Flags & flag) == flag; }

        public ulong frameId { get { return m_FrameID; } }
        public float deltaTime { get { return (float)m_DeltaTime; } }
        public float weight { get { return m_Weight; } }
        public float effectiveWeight { get { return m_EffectiveWeight; } }
        public double effectiveParentDelay { get { return m_EffectiveParentDelay; } }
        public float effectiveParentSpeed { get { return m_EffectiveParentSpeed; } }
        public float effectiveSpeed { get { return m_EffectiveSpeed; } }
        public EvaluationType evaluationType { get { return HasFlags(Flags.Evaluate) ? EvaluationType.Evaluate : EvaluationType.Playback; } }
        public bool seekOccurred { get { return HasFlags(Flags.SeekOccured); } }
        public bool timeLooped { get { return HasFlags(Flags.Loop); } }
        public bool timeHeld { get { return HasFlags(Flags.Hold); } }
    }

    // A script playable's behaviour: the graph calls the methods a class overrides (and only those).
    [Serializable]
    public abstract class PlayableBehaviour : IPlayableBehaviour, ICloneable
    {
        public PlayableBehaviour() {}

        public virtual void OnGraphStart(Playable playable) {}
        public virtual void OnGraphStop(Playable playable) {}
        public virtual void OnPlayableCreate(Playable playable) {}
        public virtual void OnPlayableDestroy(Playable playable) {}
        public virtual void OnBehaviourDelay(Playable playable, FrameData info) {}
        public virtual void OnBehaviourPlay(Playable playable, FrameData info) {}
        public virtual void OnBehaviourPause(Playable playable, FrameData info) {}
        public virtual void PrepareData(Playable playable, FrameData info) {}
        public virtual void PrepareFrame(Playable playable, FrameData info) {}
        public virtual void ProcessFrame(Playable playable, FrameData info, object playerData) {}

        public virtual object Clone()
        {
            return MemberwiseClone();
        }
    }

    public interface IExposedPropertyTable
    {
        void SetReferenceValue(PropertyName id, Object value);
        Object GetReferenceValue(PropertyName id, out bool idValid);
        void ClearReferenceValue(PropertyName id);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableHandle
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        // The engine's null playable: no node, version 10 (a default handle has version 0).
        static readonly PlayableHandle m_Null = new PlayableHandle { m_Handle = IntPtr.Zero, m_Version = 10 };
        public static PlayableHandle Null { get { return m_Null; } }

        public bool IsValid() { return IsValid_Injected(ref this); }

        internal T GetObject<T>() where T : class, IPlayableBehaviour
        {
            if (!IsValid())
                return null;
            object instance = GetScriptInstance_Injected(ref this);
            return instance == null ? null : (T)instance;
        }

        internal bool IsPlayableOfType<T>() { return GetPlayableType() == typeof(T); }
        public Type GetPlayableType() { return GetPlayableType_Injected(ref this); }
        internal void SetScriptInstance(object scriptInstance) { SetScriptInstance_Injected(ref this, scriptInstance); }
        internal bool CanChangeInputs() { return CanChangeInputs_Injected(ref this); }
        internal bool CanSetWeights() { return CanSetWeights_Injected(ref this); }
        internal bool CanDestroy() { return CanDestroy_Injected(ref this); }
        internal PlayState GetPlayState() { return (PlayState)GetPlayState_Injected(ref this); }
        internal void Play() { Play_Injected(ref this); }
        internal void Pause() { Pause_Injected(ref this); }
        internal double GetSpeed() { return GetSpeed_Injected(ref this); }
        internal void SetSpeed(double value) { SetSpeed_Injected(ref this, value); }
        internal double GetTime() { return GetTime_Injected(ref this); }
        internal void SetTime(double value) { SetTime_Injected(ref this, value); }
        internal bool IsDone() { return IsDone_Injected(ref this); }
        internal void SetDone(bool value) { SetDone_Injected(ref this, value); }
        internal double GetDuration() { return GetDuration_Injected(ref this); }
        internal void SetDuration(double value) { SetDuration_Injected(ref this, value); }
        internal bool GetPropagateSetTime() { return GetPropagateSetTime_Injected(ref this); }
        internal void SetPropagateSetTime(bool value) { SetPropagateSetTime_Injected(ref this, value); }
        internal double GetPreviousTime() { return GetPreviousTime_Injected(ref this); }
        internal PlayableGraph GetGraph() { PlayableGraph graph; GetGraph_Injected(ref this, out graph); return graph; }
        internal int GetInputCount() { return GetInputCount_Injected(ref this); }
        internal void SetInputCount(int value) { SetInputCount_Injected(ref this, value); }
        internal int GetOutputCount() { return GetOutputCount_Injected(ref this); }
        internal void SetOutputCount(int value) { SetOutputCount_Injected(ref this, value); }
        internal PlayableHandle GetInput(int inputPort) { PlayableHandle handle; GetInputHandle_Injected(ref this, inputPort, out handle); return handle; }
        internal PlayableHandle GetOutput(int outputPort) { PlayableHandle handle; GetOutputHandle_Injected(ref this, outputPort, out handle); return handle; }
        internal void SetInputWeight(int inputIndex, float weight) { SetInputWeightFromIndex_Injected(ref this, inputIndex, weight); }
        internal void SetInputWeight(PlayableHandle input, float weight) { SetInputWeight_Injected(ref this, ref input, weight); }
        internal float GetInputWeight(int inputIndex) { return GetInputWeightFromIndex_Injected(ref this, inputIndex); }
        internal void SetDelay(double delay) { SetDelay_Injected(ref this, delay); }
        internal double GetDelay() { return GetDelay_Injected(ref this); }
        internal bool IsDelayed() { return IsDelayed_Injected(ref this); }

        public static bool operator ==(PlayableHandle x, PlayableHandle y) { return x.m_Handle == y.m_Handle && x.m_Version == y.m_Version; }
        public static bool operator !=(PlayableHandle x, PlayableHandle y) { return !(x == y); }
        public override bool Equals(object p) { return p is PlayableHandle && this == (PlayableHandle)p; }
        public override int GetHashCode() { return m_Handle.GetHashCode() ^ m_Version.GetHashCode(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValid_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Type GetPlayableType_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object GetScriptInstance_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetScriptInstance_Injected(ref PlayableHandle self, object scriptInstance);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanChangeInputs_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanSetWeights_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanDestroy_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Play_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Pause_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPlayState_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetSpeed_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSpeed_Injected(ref PlayableHandle self, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetTime_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTime_Injected(ref PlayableHandle self, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsDone_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDone_Injected(ref PlayableHandle self, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetDuration_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDuration_Injected(ref PlayableHandle self, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetPropagateSetTime_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPropagateSetTime_Injected(ref PlayableHandle self, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetPreviousTime_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGraph_Injected(ref PlayableHandle self, out PlayableGraph ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetInputCount_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInputCount_Injected(ref PlayableHandle self, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOutputCount_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOutputCount_Injected(ref PlayableHandle self, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetInputHandle_Injected(ref PlayableHandle self, int index, out PlayableHandle ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetOutputHandle_Injected(ref PlayableHandle self, int index, out PlayableHandle ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInputWeightFromIndex_Injected(ref PlayableHandle self, int index, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetInputWeightFromIndex_Injected(ref PlayableHandle self, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInputWeight_Injected(ref PlayableHandle self, ref PlayableHandle input, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDelay_Injected(ref PlayableHandle self, double delay);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetDelay_Injected(ref PlayableHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsDelayed_Injected(ref PlayableHandle self);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Playable : IPlayable, IEquatable<Playable>
    {
        PlayableHandle m_Handle;

        static readonly Playable m_NullPlayable = new Playable(PlayableHandle.Null);
        public static Playable Null { get { return m_NullPlayable; } }

        internal Playable(PlayableHandle handle) { m_Handle = handle; }

        public static Playable Create(PlayableGraph graph, int inputCount = 0)
        {
            Playable playable = new Playable(graph.CreatePlayableHandle());
            playable.SetInputCount(inputCount);
            return playable;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public PlayableHandle handle { get { return m_Handle; } }
        public bool IsPlayableOfType<T>() where T : struct, IPlayable { return m_Handle.IsPlayableOfType<T>(); }
        public Type GetPlayableType() { return m_Handle.GetPlayableType(); }
        public bool Equals(Playable other) { return GetHandle() == other.GetHandle(); }
    }

    // A playable whose behaviour is a script object of class T.
    public struct ScriptPlayable<T> : IPlayable, IEquatable<ScriptPlayable<T>> where T : class, IPlayableBehaviour, new()
    {
        PlayableHandle m_Handle;

        static readonly ScriptPlayable<T> m_NullPlayable = new ScriptPlayable<T>(PlayableHandle.Null);
        public static ScriptPlayable<T> Null { get { return m_NullPlayable; } }

        internal ScriptPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static ScriptPlayable<T> Create(PlayableGraph graph, int inputCount = 0)
        {
            return Create(graph, null, inputCount);
        }

        public static ScriptPlayable<T> Create(PlayableGraph graph, T template, int inputCount = 0)
        {
            PlayableHandle handle = graph.CreatePlayableHandle();
            if (!handle.IsValid())
                return Null;
            object behaviour = template != null ? CloneScriptInstance(template) : new T();
            handle.SetScriptInstance(behaviour);
            ScriptPlayable<T> playable = new ScriptPlayable<T>(handle);
            playable.SetInputCount(inputCount);
            return playable;
        }

        static object CloneScriptInstance(IPlayableBehaviour source)
        {
            ICloneable cloneable = source as ICloneable;
            return cloneable != null ? cloneable.Clone() : source;
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public T GetBehaviour() { return m_Handle.GetObject<T>(); }

        public static implicit operator Playable(ScriptPlayable<T> playable) { return new Playable(playable.GetHandle()); }
        public static explicit operator ScriptPlayable<T>(Playable playable) { return new ScriptPlayable<T>(playable.GetHandle()); }
        public bool Equals(ScriptPlayable<T> other) { return GetHandle() == other.GetHandle(); }
    }

    public static class PlayableExtensions
    {
        public static bool IsNull<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle() == PlayableHandle.Null; }
        public static bool IsValid<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().IsValid(); }
        public static void Destroy<U>(this U playable) where U : struct, IPlayable { playable.GetHandle().GetGraph().DestroyPlayable(playable); }
        public static PlayableGraph GetGraph<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetGraph(); }
        public static PlayState GetPlayState<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetPlayState(); }
        public static void Play<U>(this U playable) where U : struct, IPlayable { playable.GetHandle().Play(); }
        public static void Pause<U>(this U playable) where U : struct, IPlayable { playable.GetHandle().Pause(); }
        public static void SetSpeed<U>(this U playable, double value) where U : struct, IPlayable { playable.GetHandle().SetSpeed(value); }
        public static double GetSpeed<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetSpeed(); }
        public static void SetDuration<U>(this U playable, double value) where U : struct, IPlayable { playable.GetHandle().SetDuration(value); }
        public static double GetDuration<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetDuration(); }
        public static void SetTime<U>(this U playable, double value) where U : struct, IPlayable { playable.GetHandle().SetTime(value); }
        public static double GetTime<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetTime(); }
        public static double GetPreviousTime<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetPreviousTime(); }
        public static void SetDone<U>(this U playable, bool value) where U : struct, IPlayable { playable.GetHandle().SetDone(value); }
        public static bool IsDone<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().IsDone(); }
        public static void SetPropagateSetTime<U>(this U playable, bool value) where U : struct, IPlayable { playable.GetHandle().SetPropagateSetTime(value); }
        public static bool GetPropagateSetTime<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetPropagateSetTime(); }
        public static bool CanChangeInputs<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().CanChangeInputs(); }
        public static bool CanSetWeights<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().CanSetWeights(); }
        public static bool CanDestroy<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().CanDestroy(); }
        public static void SetInputCount<U>(this U playable, int value) where U : struct, IPlayable { playable.GetHandle().SetInputCount(value); }
        public static int GetInputCount<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetInputCount(); }
        public static void SetOutputCount<U>(this U playable, int value) where U : struct, IPlayable { playable.GetHandle().SetOutputCount(value); }
        public static int GetOutputCount<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetOutputCount(); }
        public static Playable GetInput<U>(this U playable, int inputPort) where U : struct, IPlayable { return new Playable(playable.GetHandle().GetInput(inputPort)); }
        public static Playable GetOutput<U>(this U playable, int outputPort) where U : struct, IPlayable { return new Playable(playable.GetHandle().GetOutput(outputPort)); }
        public static void SetInputWeight<U>(this U playable, int inputIndex, float weight) where U : struct, IPlayable { playable.GetHandle().SetInputWeight(inputIndex, weight); }
        public static void SetInputWeight<U, V>(this U playable, V input, float weight) where U : struct, IPlayable where V : struct, IPlayable
        {
            playable.GetHandle().SetInputWeight(input.GetHandle(), weight);
        }
        public static float GetInputWeight<U>(this U playable, int inputIndex) where U : struct, IPlayable { return playable.GetHandle().GetInputWeight(inputIndex); }
        public static void ConnectInput<U, V>(this U playable, int inputIndex, V sourcePlayable, int sourceOutputIndex) where U : struct, IPlayable where V : struct, IPlayable
        {
            playable.GetGraph().Connect(sourcePlayable, sourceOutputIndex, playable, inputIndex);
        }
        public static int AddInput<U, V>(this U playable, V sourcePlayable, int sourceOutputIndex) where U : struct, IPlayable where V : struct, IPlayable
        {
            int inputIndex = playable.GetInputCount();
            playable.SetInputCount(inputIndex + 1);
            playable.ConnectInput(inputIndex, sourcePlayable, sourceOutputIndex);
            return inputIndex;
        }
        public static void SetDelay<U>(this U playable, double delay) where U : struct, IPlayable { playable.GetHandle().SetDelay(delay); }
        public static double GetDelay<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().GetDelay(); }
        public static bool IsDelayed<U>(this U playable) where U : struct, IPlayable { return playable.GetHandle().IsDelayed(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableGraph
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static PlayableGraph Create()
        {
            PlayableGraph graph;
            Create_Injected(out graph);
            return graph;
        }

        public void Destroy() { Destroy_Injected(ref this); }
        public bool IsValid() { return IsValid_Injected(ref this); }
        public bool IsPlaying() { return IsPlaying_Injected(ref this); }
        public bool IsDone() { return IsDone_Injected(ref this); }
        public void Play() { Play_Injected(ref this); }
        public void Stop() { Stop_Injected(ref this); }
        public void Evaluate(float deltaTime = 0) { Evaluate_Injected(ref this, deltaTime); }
        public DirectorUpdateMode GetTimeUpdateMode() { return (DirectorUpdateMode)GetTimeUpdateMode_Injected(ref this); }
        public void SetTimeUpdateMode(DirectorUpdateMode value) { SetTimeUpdateMode_Injected(ref this, (int)value); }
        public IExposedPropertyTable GetResolver() { return GetResolver_Injected(ref this) as IExposedPropertyTable; }
        public void SetResolver(IExposedPropertyTable value) { SetResolver_Injected(ref this, value); }
        public int GetPlayableCount() { return GetPlayableCount_Injected(ref this); }
        public int GetRootPlayableCount() { return GetRootPlayableCount_Injected(ref this); }
        public Playable GetRootPlayable(int index)
        {
            PlayableHandle handle;
            GetRootPlayableInternal_Injected(ref this, index, out handle);
            return new Playable(handle);
        }
        public int GetOutputCount() { return GetOutputCount_Injected(ref this); }
        public PlayableOutput GetOutput(int index)
        {
            PlayableOutputHandle handle = new PlayableOutputHandle();
            if (!GetOutputInternal_Injected(ref this, index, out handle))
                return PlayableOutput.Null;
            return new PlayableOutput(handle);
        }
        public int GetOutputCountByType<T>() where T : struct, IPlayableOutput { return GetOutputCountByTypeInternal_Injected(ref this, typeof(T)); }
        public PlayableOutput GetOutputByType<T>(int index) where T : struct, IPlayableOutput
        {
            PlayableOutputHandle handle = new PlayableOutputHandle();
            if (!GetOutputByTypeInternal_Injected(ref this, typeof(T), index, out handle))
                return PlayableOutput.Null;
            return new PlayableOutput(handle);
        }

        internal PlayableHandle CreatePlayableHandle()
        {
            PlayableHandle handle;
            CreatePlayableHandle_Injected(ref this, out handle);
            return handle;
        }

        internal bool CreateScriptOutputInternal(string name, out PlayableOutputHandle handle)
        {
            return CreateScriptOutputInternal_Injected(ref this, name, out handle);
        }

        public bool Connect<U, V>(U source, int sourceOutputPort, V destination, int destinationInputPort) where U : struct, IPlayable where V : struct, IPlayable
        {
            PlayableHandle sourceHandle = source.GetHandle();
            PlayableHandle destinationHandle = destination.GetHandle();
            return ConnectInternal_Injected(ref this, ref sourceHandle, sourceOutputPort, ref destinationHandle, destinationInputPort);
        }

        public void Disconnect<U>(U input, int inputPort) where U : struct, IPlayable
        {
            PlayableHandle handle = input.GetHandle();
            DisconnectInternal_Injected(ref this, ref handle, inputPort);
        }

        public void DestroyPlayable<U>(U playable) where U : struct, IPlayable
        {
            PlayableHandle handle = playable.GetHandle();
            DestroyPlayableInternal_Injected(ref this, ref handle);
        }

        public void DestroySubgraph<U>(U playable) where U : struct, IPlayable
        {
            PlayableHandle handle = playable.GetHandle();
            DestroySubgraphInternal_Injected(ref this, ref handle);
        }

        public void DestroyOutput<U>(U output) where U : struct, IPlayableOutput
        {
            PlayableOutputHandle handle = output.GetHandle();
            DestroyOutputInternal_Injected(ref this, ref handle);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Create_Injected(out PlayableGraph ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Destroy_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValid_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsPlaying_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsDone_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Play_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Stop_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Evaluate_Injected(ref PlayableGraph self, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetTimeUpdateMode_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTimeUpdateMode_Injected(ref PlayableGraph self, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object GetResolver_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetResolver_Injected(ref PlayableGraph self, object value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPlayableCount_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRootPlayableCount_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRootPlayableInternal_Injected(ref PlayableGraph self, int index, out PlayableHandle ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOutputCount_Injected(ref PlayableGraph self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetOutputInternal_Injected(ref PlayableGraph self, int index, out PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOutputCountByTypeInternal_Injected(ref PlayableGraph self, Type outputType);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetOutputByTypeInternal_Injected(ref PlayableGraph self, Type outputType, int index, out PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreatePlayableHandle_Injected(ref PlayableGraph self, out PlayableHandle ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateScriptOutputInternal_Injected(ref PlayableGraph self, string name, out PlayableOutputHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ConnectInternal_Injected(ref PlayableGraph self, ref PlayableHandle source, int sourceOutputPort, ref PlayableHandle destination, int destinationInputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DisconnectInternal_Injected(ref PlayableGraph self, ref PlayableHandle playable, int inputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyPlayableInternal_Injected(ref PlayableGraph self, ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroySubgraphInternal_Injected(ref PlayableGraph self, ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyOutputInternal_Injected(ref PlayableGraph self, ref PlayableOutputHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutputHandle
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        static readonly PlayableOutputHandle m_Null = new PlayableOutputHandle();
        public static PlayableOutputHandle Null { get { return m_Null; } }

        public bool IsValid() { return IsValid_Injected(ref this); }
        internal Type GetPlayableOutputType() { return GetPlayableOutputType_Injected(ref this); }
        internal Object GetReferenceObject() { return GetReferenceObject_Injected(ref this); }
        internal void SetReferenceObject(Object target) { SetReferenceObject_Injected(ref this, target); }
        internal object GetUserData() { return GetInternalUserData_Injected(ref this); }
        internal void SetUserData(object value) { SetInternalUserData_Injected(ref this, value); }
        internal PlayableHandle GetSourcePlayable() { PlayableHandle handle; GetSourcePlayable_Injected(ref this, out handle); return handle; }
        internal void SetSourcePlayable(PlayableHandle target) { SetSourcePlayable_Injected(ref this, ref target); }
        internal int GetSourceInputPort() { return GetSourceInputPort_Injected(ref this); }
        internal void SetSourceInputPort(int port) { SetSourceInputPort_Injected(ref this, port); }
        internal float GetWeight() { return GetWeight_Injected(ref this); }
        internal void SetWeight(float weight) { SetWeight_Injected(ref this, weight); }

        public static bool operator ==(PlayableOutputHandle x, PlayableOutputHandle y) { return x.m_Handle == y.m_Handle && x.m_Version == y.m_Version; }
        public static bool operator !=(PlayableOutputHandle x, PlayableOutputHandle y) { return !(x == y); }
        public override bool Equals(object p) { return p is PlayableOutputHandle && this == (PlayableOutputHandle)p; }
        public override int GetHashCode() { return m_Handle.GetHashCode() ^ m_Version.GetHashCode(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValid_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Type GetPlayableOutputType_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object GetReferenceObject_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetReferenceObject_Injected(ref PlayableOutputHandle self, Object target);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object GetInternalUserData_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInternalUserData_Injected(ref PlayableOutputHandle self, object value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSourcePlayable_Injected(ref PlayableOutputHandle self, out PlayableHandle ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSourcePlayable_Injected(ref PlayableOutputHandle self, ref PlayableHandle target);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSourceInputPort_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSourceInputPort_Injected(ref PlayableOutputHandle self, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetWeight_Injected(ref PlayableOutputHandle self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWeight_Injected(ref PlayableOutputHandle self, float weight);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutput : IPlayableOutput, IEquatable<PlayableOutput>
    {
        PlayableOutputHandle m_Handle;

        static readonly PlayableOutput m_NullPlayableOutput = new PlayableOutput(PlayableOutputHandle.Null);
        public static PlayableOutput Null { get { return m_NullPlayableOutput; } }

        internal PlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }

        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public PlayableOutputHandle handle { get { return m_Handle; } }
        public bool IsPlayableOutputOfType<T>() where T : struct, IPlayableOutput { return m_Handle.GetPlayableOutputType() == typeof(T); }
        public Type GetPlayableOutputType() { return m_Handle.GetPlayableOutputType(); }
        public bool Equals(PlayableOutput other) { return GetHandle() == other.GetHandle(); }
    }

    // An output whose tree's ProcessFrame calls receive the output's user data.
    [StructLayout(LayoutKind.Sequential)]
    public struct ScriptPlayableOutput : IPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal ScriptPlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }

        public static ScriptPlayableOutput Create(PlayableGraph graph, string name)
        {
            PlayableOutputHandle handle;
            if (!graph.CreateScriptOutputInternal(name, out handle))
                return Null;
            return new ScriptPlayableOutput(handle);
        }

        public static ScriptPlayableOutput Null { get { return new ScriptPlayableOutput(PlayableOutputHandle.Null); } }

        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public PlayableOutputHandle handle { get { return m_Handle; } }

        public static implicit operator PlayableOutput(ScriptPlayableOutput output) { return new PlayableOutput(output.GetHandle()); }
        public static explicit operator ScriptPlayableOutput(PlayableOutput output) { return new ScriptPlayableOutput(output.GetHandle()); }
    }

    public static class PlayableOutputExtensions
    {
        public static bool IsOutputNull<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle() == PlayableOutputHandle.Null; }
        public static bool IsOutputValid<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().IsValid(); }
        public static Object GetReferenceObject<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().GetReferenceObject(); }
        public static void SetReferenceObject<U>(this U output, Object value) where U : struct, IPlayableOutput { output.GetHandle().SetReferenceObject(value); }
        public static Object GetUserData<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().GetUserData() as Object; }
        public static void SetUserData<U>(this U output, Object value) where U : struct, IPlayableOutput { output.GetHandle().SetUserData(value); }
        public static Playable GetSourcePlayable<U>(this U output) where U : struct, IPlayableOutput { return new Playable(output.GetHandle().GetSourcePlayable()); }
        public static void SetSourcePlayable<U, V>(this U output, V value) where U : struct, IPlayableOutput where V : struct, IPlayable
        {
            output.GetHandle().SetSourcePlayable(value.GetHandle());
        }
        public static int GetSourceInputPort<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().GetSourceInputPort(); }
        public static void SetSourceInputPort<U>(this U output, int value) where U : struct, IPlayableOutput { output.GetHandle().SetSourceInputPort(value); }
        public static float GetWeight<U>(this U output) where U : struct, IPlayableOutput { return output.GetHandle().GetWeight(); }
        public static void SetWeight<U>(this U output, float value) where U : struct, IPlayableOutput { output.GetHandle().SetWeight(value); }
    }

    // An asset that makes a playable in a graph for an owner.
    [StructLayout(LayoutKind.Sequential)]
    [Serializable]
    public abstract class PlayableAsset : ScriptableObject
    {
        public abstract Playable MakePlayable(PlayableGraph graph, GameObject owner);

        // Without a length of its own an asset plays for ever.
        public virtual double duration { get { return double.PositiveInfinity; } }

        // The engine reads the playable at ptr; a missing asset makes the null playable.
        internal static unsafe void Internal_CreatePlayable(PlayableAsset asset, PlayableGraph graph, GameObject go, IntPtr ptr)
        {
            Playable result = ReferenceEquals(asset, null) ? Playable.Null : asset.MakePlayable(graph, go);
            *(Playable*)ptr.ToPointer() = result;
        }

        internal static unsafe void Internal_GetPlayableAssetDuration(PlayableAsset asset, IntPtr ptrToDouble)
        {
            *(double*)ptrToDouble.ToPointer() = asset.duration;
        }
    }
}
