// Makes every renderer below its game object sort as one unit with the group's sorting layer and
// order; inside the unit the renderers keep an order of their own.
using System.Runtime.CompilerServices;

namespace KavriEngine.Rendering
{
    public sealed class SortingGroup : Behaviour
    {
        public extern string sortingLayerName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingLayerID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The words the group's manager gives it each frame.
        internal extern int sortingGroupID { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern int sortingGroupOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern int index { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
