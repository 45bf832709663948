// The engine assembly: assembly index 0, which every game assembly references. Its types live in
// the core module; the forwarders are generated beside this file at build time.
using System.Reflection;

[assembly: AssemblyTitle("KavriEngine")]
