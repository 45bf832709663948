// Camera events the engine raises around culling and rendering of each camera.
using System;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Camera : Behaviour
    {
        // Raised for every camera around its culling and rendering.
        public static event Action<Camera> cullingStarts;
        public static event Action<Camera> renderingStarts;
        public static event Action<Camera> renderingEnded;

        static void FireOnPreCull(Camera cam)
        {
            Action<Camera> handler = cullingStarts;
            if (handler != null)
                handler(cam);
        }

        static void FireOnPreRender(Camera cam)
        {
            Action<Camera> handler = renderingStarts;
            if (handler != null)
                handler(cam);
        }

        static void FireOnPostRender(Camera cam)
        {
            Action<Camera> handler = renderingEnded;
            if (handler != null)
                handler(cam);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectTransform : Transform
    {
        // Scripts that drive a rectangle's properties set them again when the engine asks.
        public static event Action<RectTransform> drivenPropertiesWanted;

        static void SendReapplyDrivenProperties(RectTransform driven)
        {
            Action<RectTransform> handler = drivenPropertiesWanted;
            if (handler != null)
                handler(driven);
        }
    }

    public class Display
    {
        readonly IntPtr m_Native;
        static Display[] s_All = new Display[] { new Display(IntPtr.Zero) };

        // Every display, the primary one first; there is always at least that one.
        public static Display[] all { get { return (Display[])s_All.Clone(); } }
        public static Display primary { get { return s_All[0]; } }

        public static event Action listChanged;

        internal IntPtr native { get { return m_Native; } }

        Display(IntPtr native)
        {
            m_Native = native;
        }

        // One managed display per native one, in the engine's order; an empty list keeps the old.
        static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            if (nativeDisplay.Length == 0)
                return;
            Display[] list = new Display[nativeDisplay.Length];
            for (int i = 0; i < nativeDisplay.Length; ++i)
                list[i] = new Display(nativeDisplay[i]);
            s_All = list;
        }

        static void FireDisplaysUpdated()
        {
            Action handler = listChanged;
            if (handler != null)
                handler();
        }
    }

    internal class SendMouseEvents
    {
        static bool s_MouseUsed;
        static int s_SentCount;

        // The mouse moved since the last pass: the next pass must send the hover events.
        static void SetMouseMoved()
        {
            s_MouseUsed = true;
        }

        static void DoSendMouseEvents(int skipRTCameras)
        {
            if (!s_MouseUsed)
                return;
            s_MouseUsed = false;
            s_SentCount++;
        }

        internal static int SentCount { get { return s_SentCount; } }
    }

    // One key of a curve, in the order the curve stores it: time, value, the slopes on each side.
    public struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InSlope;
        float m_OutSlope;

        public Keyframe(float time, float value)
        {
            m_Time = time;
            m_Value = value;
            m_InSlope = 0;
            m_OutSlope = 0;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public float value { get { return m_Value; } set { m_Value = value; } }
        public float inSlope { get { return m_InSlope; } set { m_InSlope = value; } }
        public float outSlope { get { return m_OutSlope; } set { m_OutSlope = value; } }
    }

    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }
}
