// One level of a LOD group as scripts see it: shown while the group's relative screen height is at
// least screenRelativeTransitionHeight; the fields' order is the one the native bindings read.
namespace KavriEngine
{
    public struct LOD
    {
        public float screenRelativeTransitionHeight;
        public float fadeTransitionWidth;
        public Renderer[] renderers;

        public LOD(float screenRelativeTransitionHeight, Renderer[] renderers)
        {
            this.screenRelativeTransitionHeight = screenRelativeTransitionHeight;
            this.fadeTransitionWidth = 0.0f;
            this.renderers = renderers;
        }
    }
}
