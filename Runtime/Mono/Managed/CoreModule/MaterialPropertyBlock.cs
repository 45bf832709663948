// A script-owned set of shader property values handed to renderers and draw calls: single values
// and arrays by name or id, on a native sheet the block owns from construction to finalisation.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class MaterialPropertyBlock
    {
        // The native sheet; the only field, read by the engine at the object's first field.
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }
        ~MaterialPropertyBlock() { DestroyBlock(); }

        public extern bool isEmpty
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();

        public void SetFloat(string name, float value) { SetFloatImpl(Shader.PropertyToID(name), value); }
        public void SetFloat(int nameID, float value) { SetFloatImpl(nameID, value); }
        public void SetInt(string name, int value) { SetFloatImpl(Shader.PropertyToID(name), value); }
        public void SetInt(int nameID, int value) { SetFloatImpl(nameID, value); }
        public void SetVector(string name, Vector4 value) { INTERNAL_CALL_SetVectorImpl(Shader.PropertyToID(name), ref value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVectorImpl(nameID, ref value); }
        public void SetColor(string name, Color value) { INTERNAL_CALL_SetColorImpl(Shader.PropertyToID(name), ref value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColorImpl(nameID, ref value); }
        public void SetMatrix(string name, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(Shader.PropertyToID(name), ref value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(nameID, ref value); }

        public float GetFloat(string name) { return GetFloatImpl(Shader.PropertyToID(name)); }
        public float GetFloat(int nameID) { return GetFloatImpl(nameID); }
        public int GetInt(string name) { return (int)GetFloatImpl(Shader.PropertyToID(name)); }
        public int GetInt(int nameID) { return (int)GetFloatImpl(nameID); }
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Vector4 GetVector(int nameID) { Vector4 v; INTERNAL_CALL_GetVectorImpl(nameID, out v); return v; }
        public Color GetColor(string name) { return GetColor(Shader.PropertyToID(name)); }
        public Color GetColor(int nameID) { Color c; INTERNAL_CALL_GetColorImpl(nameID, out c); return c; }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(int nameID) { Matrix4x4 m; INTERNAL_CALL_GetMatrixImpl(nameID, out m); return m; }

        // A null or released buffer stores the empty handle.
        public void SetBuffer(string name, ComputeBuffer value) { SetBufferImpl(Shader.PropertyToID(name), value); }
        public void SetBuffer(int nameID, ComputeBuffer value) { SetBufferImpl(nameID, value); }

        // Arrays: a null or empty array is refused here.
        public void SetFloatArray(string name, float[] values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(int nameID, float[] values) { PropertyArrayArguments.CheckArray(values); SetFloatArrayImpl(nameID, values, values.Length); }
        public void SetFloatArray(int nameID, List<float> values) { PropertyArrayArguments.CheckList(values); SetFloatArrayImpl(nameID, values.ToArray(), values.Count); }
        public void SetVectorArray(string name, Vector4[] values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int nameID, Vector4[] values) { PropertyArrayArguments.CheckArray(values); SetVectorArrayImpl(nameID, values, values.Length); }
        public void SetVectorArray(int nameID, List<Vector4> values) { PropertyArrayArguments.CheckList(values); SetVectorArrayImpl(nameID, values.ToArray(), values.Count); }
        public void SetMatrixArray(string name, Matrix4x4[] values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { PropertyArrayArguments.CheckArray(values); SetMatrixArrayImpl(nameID, values, values.Length); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { PropertyArrayArguments.CheckList(values); SetMatrixArrayImpl(nameID, values.ToArray(), values.Count); }

        public float[] GetFloatArray(string name) { return GetFloatArrayImpl(Shader.PropertyToID(name)); }
        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public void GetFloatArray(int nameID, List<float> values) { PropertyArrayArguments.CheckListArgument(values); GetFloatArrayImplList(nameID, values); }
        public Vector4[] GetVectorArray(string name) { return GetVectorArrayImpl(Shader.PropertyToID(name)); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public void GetVectorArray(int nameID, List<Vector4> values) { PropertyArrayArguments.CheckListArgument(values); GetVectorArrayImplList(nameID, values); }
        public Matrix4x4[] GetMatrixArray(string name) { return GetMatrixArrayImpl(Shader.PropertyToID(name)); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { PropertyArrayArguments.CheckListArgument(values); GetMatrixArrayImplList(nameID, values); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitBlock();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void DestroyBlock();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetFloatImpl(int name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetBufferImpl(int name, ComputeBuffer value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_CALL_SetVectorImpl(int name, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_CALL_SetColorImpl(int name, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_CALL_SetMatrixImpl(int name, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetFloatArrayImpl(int name, float[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetVectorArrayImpl(int name, Vector4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetMatrixArrayImpl(int name, Matrix4x4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern float GetFloatImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_CALL_GetVectorImpl(int name, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_CALL_GetColorImpl(int name, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_CALL_GetMatrixImpl(int name, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern float[] GetFloatArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Vector4[] GetVectorArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Matrix4x4[] GetMatrixArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetFloatArrayImplList(int name, object list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetVectorArrayImplList(int name, object list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetMatrixArrayImplList(int name, object list);
    }
}
