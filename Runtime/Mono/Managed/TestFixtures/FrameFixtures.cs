// A method whose compiled code the frame description is asked about. The frame tests expect
// Target on lines 7 to 11: keep it there.
namespace KavriTest
{
    public static class FrameFixture
    {
        public static int Target(int value)
        {
            int doubled = value * 2;
            return doubled + 1;
        }

        // Compiles Target and gives the start of its code.
        public static void AddressOfTarget(ref long address)
        {
            address = typeof(FrameFixture).GetMethod("Target").MethodHandle.GetFunctionPointer().ToInt64();
        }
    }
}
