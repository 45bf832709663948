// The grid layout scripts convert cells with, and the grid component that answers it.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class GridLayout : Behaviour
    {
        public enum CellLayout { Rectangle = 0 }
        public enum CellSwizzle { XYZ = 0, XZY = 1, YXZ = 2, YZX = 3, ZXY = 4, ZYX = 5 }

        public Vector3 cellSize { get { Vector3 value; get_cellSize_Injected(out value); return value; } }
        public Vector3 cellGap { get { Vector3 value; get_cellGap_Injected(out value); return value; } }
        public extern CellLayout cellLayout { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern CellSwizzle cellSwizzle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector3 CellToLocal(Vector3Int cellPosition) { Vector3 value; CellToLocal_Injected(ref cellPosition, out value); return value; }
        public Vector3Int LocalToCell(Vector3 localPosition) { Vector3Int value; LocalToCell_Injected(ref localPosition, out value); return value; }
        public Vector3 CellToLocalInterpolated(Vector3 cellPosition) { Vector3 value; CellToLocalInterpolated_Injected(ref cellPosition, out value); return value; }
        public Vector3 LocalToCellInterpolated(Vector3 localPosition) { Vector3 value; LocalToCellInterpolated_Injected(ref localPosition, out value); return value; }
        public Vector3 CellToWorld(Vector3Int cellPosition) { Vector3 value; CellToWorld_Injected(ref cellPosition, out value); return value; }
        public Vector3Int WorldToCell(Vector3 worldPosition) { Vector3Int value; WorldToCell_Injected(ref worldPosition, out value); return value; }
        public Vector3 LocalToWorld(Vector3 localPosition) { Vector3 value; LocalToWorld_Injected(ref localPosition, out value); return value; }
        public Vector3 WorldToLocal(Vector3 worldPosition) { Vector3 value; WorldToLocal_Injected(ref worldPosition, out value); return value; }
        public Bounds GetBoundsLocal(Vector3Int cellPosition) { Bounds value; GetBoundsLocal_Injected(ref cellPosition, out value); return value; }
        public Vector3 GetLayoutCellCenter() { Vector3 value; GetLayoutCellCenter_Injected(out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_cellSize_Injected(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_cellGap_Injected(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CellToLocal_Injected(ref Vector3Int cell, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void LocalToCell_Injected(ref Vector3 local, out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CellToLocalInterpolated_Injected(ref Vector3 cell, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void LocalToCellInterpolated_Injected(ref Vector3 local, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CellToWorld_Injected(ref Vector3Int cell, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void WorldToCell_Injected(ref Vector3 world, out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void LocalToWorld_Injected(ref Vector3 local, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void WorldToLocal_Injected(ref Vector3 world, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBoundsLocal_Injected(ref Vector3Int cell, out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLayoutCellCenter_Injected(out Vector3 value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Grid : GridLayout
    {
        public new Vector3 cellSize
        {
            get { Vector3 value; get_cellSize_Injected(out value); return value; }
            set { set_cellSize_Injected(ref value); }
        }
        public new Vector3 cellGap
        {
            get { Vector3 value; get_cellGap_Injected(out value); return value; }
            set { set_cellGap_Injected(ref value); }
        }
        public new extern CellLayout cellLayout { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public new extern CellSwizzle cellSwizzle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static Vector3 Swizzle(CellSwizzle swizzle, Vector3 position) { Vector3 value; Swizzle_Injected(swizzle, ref position, out value); return value; }
        public static Vector3 InverseSwizzle(CellSwizzle swizzle, Vector3 position) { Vector3 value; InverseSwizzle_Injected(swizzle, ref position, out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_cellSize_Injected(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_cellSize_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_cellGap_Injected(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_cellGap_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Swizzle_Injected(CellSwizzle swizzle, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InverseSwizzle_Injected(CellSwizzle swizzle, ref Vector3 position, out Vector3 value);
    }
}
