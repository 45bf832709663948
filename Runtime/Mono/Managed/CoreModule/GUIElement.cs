// The legacy screen-space GUI: elements placed by their transform in viewport units, the texture
// element, and the camera's layer that draws them and finds the one under a screen position.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class GUIElement : Behaviour
    {
        public bool HitTest(Vector3 screenPosition) { return HitTest(screenPosition, null); }

        public bool HitTest(Vector3 screenPosition, Camera camera)
        {
            Vector2 position = new Vector2 { x = screenPosition.x, y = screenPosition.y };
            return INTERNAL_CALL_HitTest(this, ref position, camera);
        }

        public Rect GetScreenRect() { return GetScreenRect(null); }

        public Rect GetScreenRect(Camera camera)
        {
            Rect value;
            INTERNAL_CALL_GetScreenRect(this, camera, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_HitTest(GUIElement self, ref Vector2 screenPosition, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetScreenRect(GUIElement self, Camera camera, out Rect value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUITexture : GUIElement
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        public extern Texture texture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Rect pixelInset
        {
            get { Rect value; INTERNAL_get_pixelInset(out value); return value; }
            set { INTERNAL_set_pixelInset(ref value); }
        }

        public extern RectOffset border { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_pixelInset(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_pixelInset(ref Rect value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUILayer : Behaviour
    {
        public GUIElement HitTest(Vector3 screenPosition)
        {
            Vector2 position = new Vector2 { x = screenPosition.x, y = screenPosition.y };
            return INTERNAL_CALL_HitTest(this, ref position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector2 screenPosition);
    }
}
