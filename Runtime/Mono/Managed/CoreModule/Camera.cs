// Camera events the engine raises around culling and rendering of each camera; the camera's
// projection, clip, clear and target settings and matrices; the conversions between world, screen
// and viewport space, the camera's rectangles, aspect and culling matrix.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    // The textures a camera renders for its shaders before its scene (motion vectors are read
    // by the motion-vector pass).
    [Flags]
    public enum DepthTextureMode
    {
        None = 0,
        Depth = 1,
        DepthNormals = 2,
        MotionVectors = 4,
    }

    // What a camera clears before it draws.
    public enum CameraClearFlags
    {
        Skybox = 1,
        Color = 2,
        SolidColor = 2,
        Depth = 3,
        Nothing = 4,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Camera : Behaviour
    {
        // The enabled camera of the first active game object tagged "MainCamera", or null.
        public static extern Camera main { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The camera being rendered, or null.
        public static extern Camera current { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The cameras rendered each frame: those drawing to the screen, then those with a target texture.
        public static extern int allCamerasCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Camera[] allCameras { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetAllCameras(Camera[] cameras);

        public extern float fieldOfView { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float nearClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float farClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float orthographicSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool orthographic { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Cameras render in ascending depth.
        public extern float depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int cullingMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int eventMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CameraClearFlags clearFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color backgroundColor
        {
            get { Color value; INTERNAL_get_backgroundColor(out value); return value; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public extern bool allowHDR { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool allowMSAA { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RenderTexture targetTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Matrix4x4 worldToCameraMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToCameraMatrix(out value); return value; }
            set { INTERNAL_set_worldToCameraMatrix(ref value); }
        }
        public Matrix4x4 cameraToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_cameraToWorldMatrix(out value); return value; }
        }
        public Matrix4x4 projectionMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_projectionMatrix(out value); return value; }
            set { INTERNAL_set_projectionMatrix(ref value); }
        }
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetWorldToCameraMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetProjectionMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetReplacementShader(Shader shader, string replacementTag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetReplacementShader();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_worldToCameraMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_worldToCameraMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_cameraToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_projectionMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_projectionMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_velocity(out Vector3 value);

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

        public Vector3 WorldToScreenPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_WorldToScreenPoint(this, ref position, out value); return value; }
        public Vector3 WorldToViewportPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_WorldToViewportPoint(this, ref position, out value); return value; }
        public Vector3 ScreenToWorldPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_ScreenToWorldPoint(this, ref position, out value); return value; }
        public Vector3 ViewportToWorldPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_ViewportToWorldPoint(this, ref position, out value); return value; }
        public Vector3 ScreenToViewportPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_ScreenToViewportPoint(this, ref position, out value); return value; }
        public Vector3 ViewportToScreenPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_ViewportToScreenPoint(this, ref position, out value); return value; }
        public Ray ScreenPointToRay(Vector3 position)
        {
            Vector2 point = new Vector2 { x = position.x, y = position.y };
            Ray value;
            INTERNAL_CALL_ScreenPointToRay(this, ref point, out value);
            return value;
        }
        public Ray ViewportPointToRay(Vector3 position)
        {
            Vector2 point = new Vector2 { x = position.x, y = position.y };
            Ray value;
            INTERNAL_CALL_ViewportPointToRay(this, ref point, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_WorldToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_WorldToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ScreenToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ViewportToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ScreenToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ViewportToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ScreenPointToRay(Camera self, ref Vector2 position, out Ray value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ViewportPointToRay(Camera self, ref Vector2 position, out Ray value);

        public extern int pixelWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int pixelHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int scaledPixelWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int scaledPixelHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Rect pixelRect
        {
            get { Rect value; INTERNAL_get_pixelRect(out value); return value; }
            set { INTERNAL_set_pixelRect(ref value); }
        }
        public Rect rect
        {
            get { Rect value; INTERNAL_get_rect(out value); return value; }
            set { INTERNAL_set_rect(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_pixelRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_pixelRect(ref Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_rect(ref Rect value);

        public extern float aspect
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetAspect();
        public extern int targetDisplay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern DepthTextureMode depthTextureMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Matrix4x4 cullingMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_cullingMatrix(out value); return value; }
            set { INTERNAL_set_cullingMatrix(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_cullingMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_cullingMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetCullingMatrix();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CopyFrom(Camera other);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetCameraBufferWarnings();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Render();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RenderDontRestore();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RenderWithShader(Shader shader, string replacementTag);

        public bool RenderToCubemap(Cubemap cubemap, int faceMask)
        {
            return Internal_RenderToCubemapTexture(cubemap, faceMask);
        }
        public bool RenderToCubemap(Cubemap cubemap)
        {
            return Internal_RenderToCubemapTexture(cubemap, 63);
        }
        public bool RenderToCubemap(RenderTexture cubemap, int faceMask)
        {
            return Internal_RenderToCubemapRT(cubemap, faceMask);
        }
        public bool RenderToCubemap(RenderTexture cubemap)
        {
            return Internal_RenderToCubemapRT(cubemap, 63);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool Internal_RenderToCubemapTexture(Cubemap cubemap, int faceMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool Internal_RenderToCubemapRT(RenderTexture cubemap, int faceMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetupCurrent(Camera cur);

        public void SetTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer)
        {
            SetTargetBuffersImpl(ref colorBuffer, ref depthBuffer);
        }
        public void SetTargetBuffers(RenderBuffer[] colorBuffer, RenderBuffer depthBuffer)
        {
            SetTargetBuffersMRTImpl(colorBuffer, ref depthBuffer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetTargetBuffersImpl(ref RenderBuffer color, ref RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetTargetBuffersMRTImpl(RenderBuffer[] color, ref RenderBuffer depth);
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
