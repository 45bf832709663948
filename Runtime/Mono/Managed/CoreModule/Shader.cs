// Shaders as scripts see them: property names as ids and the global shader properties every
// shader falls back to, single values and arrays (lists are filled in place, reusing their items).
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    // The argument checks of the array setters and list getters of shader properties (global,
    // block and material arrays alike).
    internal static class PropertyArrayArguments
    {
        internal static void CheckArray(Array values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            if (values.Length == 0)
                throw new ArgumentException("Zero-sized array is not allowed.");
        }
        internal static void CheckList<T>(List<T> values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            if (values.Count == 0)
                throw new ArgumentException("Zero-sized array is not allowed.");
        }
        internal static void CheckListArgument<T>(List<T> values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Shader : Object
    {
        private Shader() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int PropertyToID(string name);

        // Prepares every variant of every loaded shader (see ShaderVariantCollection.cs).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WarmupAllShaders();

        public static void SetGlobalFloat(string name, float value) { SetGlobalFloatImpl(PropertyToID(name), value); }
        public static void SetGlobalFloat(int nameID, float value) { SetGlobalFloatImpl(nameID, value); }
        public static void SetGlobalInt(string name, int value) { SetGlobalIntImpl(PropertyToID(name), value); }
        public static void SetGlobalInt(int nameID, int value) { SetGlobalIntImpl(nameID, value); }
        public static void SetGlobalVector(string name, Vector4 value) { INTERNAL_CALL_SetGlobalVectorImpl(PropertyToID(name), ref value); }
        public static void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVectorImpl(nameID, ref value); }
        public static void SetGlobalColor(string name, Color value) { INTERNAL_CALL_SetGlobalColorImpl(PropertyToID(name), ref value); }
        public static void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColorImpl(nameID, ref value); }
        public static void SetGlobalMatrix(string name, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrixImpl(PropertyToID(name), ref value); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrixImpl(nameID, ref value); }

        public static void SetGlobalTexture(string name, Texture value) { SetGlobalTextureImpl(PropertyToID(name), value); }
        public static void SetGlobalTexture(int nameID, Texture value) { SetGlobalTextureImpl(nameID, value); }
        public static Texture GetGlobalTexture(string name) { return GetGlobalTextureImpl(PropertyToID(name)); }
        // A null or released buffer stores the empty handle.
        public static void SetGlobalBuffer(string name, ComputeBuffer buffer) { SetGlobalBuffer(PropertyToID(name), buffer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalBuffer(int nameID, ComputeBuffer buffer);
        public static Texture GetGlobalTexture(int nameID) { return GetGlobalTextureImpl(nameID); }

        public static float GetGlobalFloat(string name) { return GetGlobalFloatImpl(PropertyToID(name)); }
        public static float GetGlobalFloat(int nameID) { return GetGlobalFloatImpl(nameID); }
        public static int GetGlobalInt(string name) { return GetGlobalIntImpl(PropertyToID(name)); }
        public static int GetGlobalInt(int nameID) { return GetGlobalIntImpl(nameID); }
        public static Vector4 GetGlobalVector(string name) { return GetGlobalVector(PropertyToID(name)); }
        public static Vector4 GetGlobalVector(int nameID) { Vector4 v; INTERNAL_CALL_GetGlobalVectorImpl(nameID, out v); return v; }
        public static Color GetGlobalColor(string name) { return GetGlobalColor(PropertyToID(name)); }
        public static Color GetGlobalColor(int nameID) { Color c; INTERNAL_CALL_GetGlobalColorImpl(nameID, out c); return c; }
        public static Matrix4x4 GetGlobalMatrix(string name) { return GetGlobalMatrix(PropertyToID(name)); }
        public static Matrix4x4 GetGlobalMatrix(int nameID) { Matrix4x4 m; INTERNAL_CALL_GetGlobalMatrixImpl(nameID, out m); return m; }

        // Arrays: a null or empty array is refused here, as the list forms' empty lists are.
        public static void SetGlobalFloatArray(string name, float[] values) { SetGlobalFloatArray(PropertyToID(name), values); }
        public static void SetGlobalFloatArray(int nameID, float[] values) { PropertyArrayArguments.CheckArray(values); SetGlobalFloatArrayImpl(nameID, values, values.Length); }
        public static void SetGlobalFloatArray(string name, List<float> values) { SetGlobalFloatArray(PropertyToID(name), values); }
        public static void SetGlobalFloatArray(int nameID, List<float> values) { PropertyArrayArguments.CheckList(values); SetGlobalFloatArrayImpl(nameID, values.ToArray(), values.Count); }
        public static void SetGlobalVectorArray(string name, Vector4[] values) { SetGlobalVectorArray(PropertyToID(name), values); }
        public static void SetGlobalVectorArray(int nameID, Vector4[] values) { PropertyArrayArguments.CheckArray(values); SetGlobalVectorArrayImpl(nameID, values, values.Length); }
        public static void SetGlobalVectorArray(string name, List<Vector4> values) { SetGlobalVectorArray(PropertyToID(name), values); }
        public static void SetGlobalVectorArray(int nameID, List<Vector4> values) { PropertyArrayArguments.CheckList(values); SetGlobalVectorArrayImpl(nameID, values.ToArray(), values.Count); }
        public static void SetGlobalMatrixArray(string name, Matrix4x4[] values) { SetGlobalMatrixArray(PropertyToID(name), values); }
        public static void SetGlobalMatrixArray(int nameID, Matrix4x4[] values) { PropertyArrayArguments.CheckArray(values); SetGlobalMatrixArrayImpl(nameID, values, values.Length); }
        public static void SetGlobalMatrixArray(string name, List<Matrix4x4> values) { SetGlobalMatrixArray(PropertyToID(name), values); }
        public static void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { PropertyArrayArguments.CheckList(values); SetGlobalMatrixArrayImpl(nameID, values.ToArray(), values.Count); }

        public static float[] GetGlobalFloatArray(string name) { return GetGlobalFloatArrayImpl(PropertyToID(name)); }
        public static float[] GetGlobalFloatArray(int nameID) { return GetGlobalFloatArrayImpl(nameID); }
        public static void GetGlobalFloatArray(string name, List<float> values) { GetGlobalFloatArray(PropertyToID(name), values); }
        public static void GetGlobalFloatArray(int nameID, List<float> values) { PropertyArrayArguments.CheckListArgument(values); GetGlobalFloatArrayImplList(nameID, values); }
        public static Vector4[] GetGlobalVectorArray(string name) { return GetGlobalVectorArrayImpl(PropertyToID(name)); }
        public static Vector4[] GetGlobalVectorArray(int nameID) { return GetGlobalVectorArrayImpl(nameID); }
        public static void GetGlobalVectorArray(string name, List<Vector4> values) { GetGlobalVectorArray(PropertyToID(name), values); }
        public static void GetGlobalVectorArray(int nameID, List<Vector4> values) { PropertyArrayArguments.CheckListArgument(values); GetGlobalVectorArrayImplList(nameID, values); }
        public static Matrix4x4[] GetGlobalMatrixArray(string name) { return GetGlobalMatrixArrayImpl(PropertyToID(name)); }
        public static Matrix4x4[] GetGlobalMatrixArray(int nameID) { return GetGlobalMatrixArrayImpl(nameID); }
        public static void GetGlobalMatrixArray(string name, List<Matrix4x4> values) { GetGlobalMatrixArray(PropertyToID(name), values); }
        public static void GetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { PropertyArrayArguments.CheckListArgument(values); GetGlobalMatrixArrayImplList(nameID, values); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetGlobalFloatImpl(int name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetGlobalIntImpl(int name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetGlobalVectorImpl(int name, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetGlobalColorImpl(int name, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetGlobalMatrixImpl(int name, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetGlobalTextureImpl(int name, Texture value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Texture GetGlobalTextureImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetGlobalFloatArrayImpl(int name, float[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetGlobalVectorArrayImpl(int name, Vector4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetGlobalMatrixArrayImpl(int name, Matrix4x4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float GetGlobalFloatImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int GetGlobalIntImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetGlobalVectorImpl(int name, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetGlobalColorImpl(int name, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetGlobalMatrixImpl(int name, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float[] GetGlobalFloatArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Vector4[] GetGlobalVectorArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Matrix4x4[] GetGlobalMatrixArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetGlobalFloatArrayImplList(int name, object list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetGlobalVectorArrayImplList(int name, object list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetGlobalMatrixArrayImplList(int name, object list);
    }
}
