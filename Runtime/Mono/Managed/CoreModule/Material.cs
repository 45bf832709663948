// Materials as scripts see them. Scripts get them from the engine (a custom render texture's
// material, for one); the wrapper is made by the engine, never by a constructor here.
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class Material : Object
    {
        internal Material() {}
    }
}
