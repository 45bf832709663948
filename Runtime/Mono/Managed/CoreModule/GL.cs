// Immediate-mode drawing for scripts: vertices between Begin and End on the current device, the
// matrix stacks and loads, device switches, clears and the viewport. Nothing is recorded: every
// call acts at once.
using System;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed class GL
    {
        public const int TRIANGLES = 4;
        public const int TRIANGLE_STRIP = 5;
        public const int QUADS = 7;
        public const int LINES = 1;
        public const int LINE_STRIP = 2;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Vertex3(float x, float y, float z);
        public static void Vertex(Vector3 v) { Vertex3(v.x, v.y, v.z); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void TexCoord3(float x, float y, float z);
        public static void TexCoord(Vector3 v) { TexCoord3(v.x, v.y, v.z); }
        public static void TexCoord2(float x, float y) { TexCoord3(x, y, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MultiTexCoord3(int unit, float x, float y, float z);
        public static void MultiTexCoord(int unit, Vector3 v) { MultiTexCoord3(unit, v.x, v.y, v.z); }
        public static void MultiTexCoord2(int unit, float x, float y) { MultiTexCoord3(unit, x, y, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void ImmediateColor(float r, float g, float b, float a);
        public static void Color(Color c) { ImmediateColor(c.r, c.g, c.b, c.a); }

        public static extern bool wireframe
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool sRGBWrite
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool invertCulling
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRevertBackfacing(bool revertBackFaces);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Flush();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RenderTargetBarrier();

        public static Matrix4x4 modelview
        {
            get { Matrix4x4 m; GetWorldViewMatrix_Injected(out m); return m; }
            set { SetViewMatrix_Injected(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetWorldViewMatrix_Injected(out Matrix4x4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetViewMatrix_Injected(ref Matrix4x4 m);

        public static void MultMatrix(Matrix4x4 m) { MultMatrix_Injected(ref m); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void MultMatrix_Injected(ref Matrix4x4 m);

        public static void LoadProjectionMatrix(Matrix4x4 mat) { LoadProjectionMatrix_Injected(ref mat); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void LoadProjectionMatrix_Injected(ref Matrix4x4 mat);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LoadIdentity();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LoadOrtho();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LoadPixelMatrix();
        public static void LoadPixelMatrix(float left, float right, float bottom, float top) { GLLoadPixelMatrixScript(left, right, bottom, top); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GLLoadPixelMatrixScript(float left, float right, float bottom, float top);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PushMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PopMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InvalidateState();

        public static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 proj, bool renderIntoTexture)
        {
            Matrix4x4 ret;
            GetGPUProjectionMatrix_Injected(ref proj, renderIntoTexture, out ret);
            return ret;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetGPUProjectionMatrix_Injected(ref Matrix4x4 proj, bool renderIntoTexture, out Matrix4x4 ret);

        public static void IssuePluginEvent(IntPtr callback, int eventID)
        {
            if (callback == IntPtr.Zero)
                throw new ArgumentException("Null callback specified.");
            GLIssuePluginEvent(callback, eventID);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GLIssuePluginEvent(IntPtr callback, int eventID);
        // Every loaded native plug-in's render event gets the id.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IssuePluginEvent(int eventID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Begin(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void End();

        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor) { Clear(clearDepth, clearColor, backgroundColor, 1.0f); }
        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            GLClear_Injected(clearDepth, clearColor, ref backgroundColor, depth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GLClear_Injected(bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearWithSkybox(bool clearDepth, Camera camera);

        public static void Viewport(Rect pixelRect) { Viewport_Injected(ref pixelRect); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Viewport_Injected(ref Rect pixelRect);
    }
}
