// How a 2D renderer meets sprite masks: drawn everywhere, only inside a mask, or only outside all.
namespace KavriEngine
{
    public enum SpriteMaskInteraction
    {
        None = 0,
        VisibleInsideMask = 1,
        VisibleOutsideMask = 2,
    }
}
