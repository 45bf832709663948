// A rectangle of a texture drawn as an image: its managed face (sprite renderers and masks take it).
namespace KavriEngine
{
    public sealed class Sprite : Object
    {
        Sprite()
        {
        }
    }
}
