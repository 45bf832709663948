// Scripts of the animated managed field tests: float, bool and double fields, a nested value type
// and a base class's field, and fields a float curve may not drive.
namespace KavriTest.Animation
{
    public struct AnimatedInner
    {
        public float depth;
        public bool flag;
    }

    public class AnimatedFieldsBase
    {
        public float baseSpeed;
    }

    public class AnimatedFields : AnimatedFieldsBase
    {
        public float speed;
        public bool visible;
        public double big;
        public int count;
        public AnimatedInner inner;
        public string label;
    }
}
