// Scripts of the camera property tests: what a script sets reaches the camera and reads back.
using KavriEngine;

namespace KavriTest.Graphics
{
    public static class CameraScripting
    {
        public static void Properties(Camera camera)
        {
            camera.fieldOfView = 45;
            camera.nearClipPlane = 0.5f;
            camera.farClipPlane = 200;
            camera.depth = 3;
            camera.cullingMask = 1 << 4;
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = new Color { r = 0.25f, g = 0.5f, b = 0.75f, a = 1 };
            camera.allowHDR = false;
            camera.orthographic = true;
            camera.orthographicSize = 2;
            Color c = camera.backgroundColor;
            TestLog.Add("fov " + camera.fieldOfView + " clip " + camera.nearClipPlane + " " + camera.farClipPlane + " depth " + camera.depth
                + " mask " + camera.cullingMask + " clear " + (int)camera.clearFlags + " colour " + c.r + " " + c.g + " " + c.b
                + " hdr " + camera.allowHDR + " ortho " + camera.orthographic + " " + camera.orthographicSize);
            Matrix4x4 projection = camera.projectionMatrix;
            TestLog.Add("projection of size 2 " + (projection.m11 == 0.5f));
            camera.targetTexture = null;
            TestLog.Add("target " + (camera.targetTexture == null));
        }
    }
}
