// The module assemblies that build playables and outputs of their own wrap the core's handles in
// the core's value types, whose constructors from a handle are not for scripts.
using System.Runtime.CompilerServices;

[assembly: InternalsVisibleTo("KavriEngine.AnimationModule")]
[assembly: InternalsVisibleTo("KavriEngine.AudioModule")]
[assembly: InternalsVisibleTo("KavriEngine.DirectorModule")]
