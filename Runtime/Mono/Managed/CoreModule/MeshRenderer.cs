// The mesh renderer as scripts see it: the renderer base with the second mesh whose vertex streams
// are drawn together with the filter's mesh.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class MeshRenderer : Renderer
    {
        public extern Mesh additionalVertexStreams { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
