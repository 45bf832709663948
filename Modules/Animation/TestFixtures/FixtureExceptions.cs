// What a call in the animation fixtures raised, as the runtime tests compare it: "none", or the
// exception's class and message (the target's own exception when reflection wrapped it).
namespace KavriTest.Animation
{
    internal static class Raised
    {
        public static string By(System.Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (System.Exception e)
            {
                if (e is System.Reflection.TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return e.GetType().Name + " '" + e.Message + "'";
            }
        }
    }
}
