// Loaded assets as scripts reach them.
using System;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed class Resources
    {
        // Frees a loaded asset's memory; its next use loads it again from its file.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnloadAsset(Object assetToUnload);

        // Every live object of the type, assets and hidden objects included.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeAll(Type type);
    }
}
