// One vertex of a user-interface mesh as scripts build it: every attribute together, in the
// layout the engine's vertex-stream conversions read and write (76 bytes).
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector2 uv2;
        public Vector2 uv3;
        public Vector4 tangent;

        static readonly Color32 s_DefaultColor = new Color32 { r = 255, g = 255, b = 255, a = 255 };
        static readonly Vector4 s_DefaultTangent = new Vector4 { x = 1, y = 0, z = 0, w = -1 };

        // A vertex at the origin facing the camera: white, tangent along x.
        public static UIVertex simpleVert = new UIVertex
        {
            position = new Vector3(),
            normal = new Vector3 { x = 0, y = 0, z = -1 },
            color = s_DefaultColor,
            tangent = s_DefaultTangent,
        };
    }
}
