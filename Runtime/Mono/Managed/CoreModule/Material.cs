// Materials as scripts see them. Scripts get them from the engine (a custom render texture's
// material, for one); the wrapper is made by the engine, never by a constructor here. The array
// calls read and write the material's own property sheet; lists are filled in place.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class Material : Object
    {
        internal Material() {}

        // Applies the pass now for the draws that follow (Graphics.DrawMeshNow, GL.Begin); false
        // when the pass does not exist or could not be applied.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetPass(int pass);

        // A null or released buffer stores the empty handle.
        // The texture a property holds (null when it holds none), as the material's sheet has it.
        public Texture mainTexture { get { return GetTexture(Shader.PropertyToID("_MainTex")); } }
        public Texture GetTexture(string name) { return GetTexture(Shader.PropertyToID(name)); }
        public Texture GetTexture(int nameID) { return GetTextureImpl(nameID); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Texture GetTextureImpl(int name);

        public void SetBuffer(string name, ComputeBuffer value) { SetBufferImpl(Shader.PropertyToID(name), value); }
        public void SetBuffer(int nameID, ComputeBuffer value) { SetBufferImpl(nameID, value); }

        // Arrays: a null or empty array is refused here, as the list forms' empty lists are.
        public void SetFloatArray(string name, float[] values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(int nameID, float[] values) { PropertyArrayArguments.CheckArray(values); SetFloatArrayImpl(nameID, values, values.Length); }
        public void SetFloatArray(string name, List<float> values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(int nameID, List<float> values) { PropertyArrayArguments.CheckList(values); SetFloatArrayImpl(nameID, values.ToArray(), values.Count); }
        public void SetVectorArray(string name, Vector4[] values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int nameID, Vector4[] values) { PropertyArrayArguments.CheckArray(values); SetVectorArrayImpl(nameID, values, values.Length); }
        public void SetVectorArray(string name, List<Vector4> values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int nameID, List<Vector4> values) { PropertyArrayArguments.CheckList(values); SetVectorArrayImpl(nameID, values.ToArray(), values.Count); }
        public void SetColorArray(string name, Color[] values) { SetColorArray(Shader.PropertyToID(name), values); }
        public void SetColorArray(int nameID, Color[] values) { PropertyArrayArguments.CheckArray(values); SetColorArrayImpl(nameID, values, values.Length); }
        public void SetColorArray(string name, List<Color> values) { SetColorArray(Shader.PropertyToID(name), values); }
        public void SetColorArray(int nameID, List<Color> values) { PropertyArrayArguments.CheckList(values); SetColorArrayImpl(nameID, values.ToArray(), values.Count); }
        public void SetMatrixArray(string name, Matrix4x4[] values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { PropertyArrayArguments.CheckArray(values); SetMatrixArrayImpl(nameID, values, values.Length); }
        public void SetMatrixArray(string name, List<Matrix4x4> values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { PropertyArrayArguments.CheckList(values); SetMatrixArrayImpl(nameID, values.ToArray(), values.Count); }

        public float[] GetFloatArray(string name) { return GetFloatArrayImpl(Shader.PropertyToID(name)); }
        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public void GetFloatArray(string name, List<float> values) { GetFloatArray(Shader.PropertyToID(name), values); }
        public void GetFloatArray(int nameID, List<float> values) { PropertyArrayArguments.CheckListArgument(values); GetFloatArrayImplList(nameID, values); }
        public Vector4[] GetVectorArray(string name) { return GetVectorArrayImpl(Shader.PropertyToID(name)); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public void GetVectorArray(string name, List<Vector4> values) { GetVectorArray(Shader.PropertyToID(name), values); }
        public void GetVectorArray(int nameID, List<Vector4> values) { PropertyArrayArguments.CheckListArgument(values); GetVectorArrayImplList(nameID, values); }
        public Color[] GetColorArray(string name) { return GetColorArrayImpl(Shader.PropertyToID(name)); }
        public Color[] GetColorArray(int nameID) { return GetColorArrayImpl(nameID); }
        public void GetColorArray(string name, List<Color> values) { GetColorArray(Shader.PropertyToID(name), values); }
        public void GetColorArray(int nameID, List<Color> values) { PropertyArrayArguments.CheckListArgument(values); GetColorArrayImplList(nameID, values); }
        public Matrix4x4[] GetMatrixArray(string name) { return GetMatrixArrayImpl(Shader.PropertyToID(name)); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }
        public void GetMatrixArray(string name, List<Matrix4x4> values) { GetMatrixArray(Shader.PropertyToID(name), values); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { PropertyArrayArguments.CheckListArgument(values); GetMatrixArrayImplList(nameID, values); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetBufferImpl(int name, ComputeBuffer value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetFloatArrayImpl(int name, float[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetVectorArrayImpl(int name, Vector4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetColorArrayImpl(int name, Color[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetMatrixArrayImpl(int name, Matrix4x4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern float[] GetFloatArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Vector4[] GetVectorArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Color[] GetColorArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Matrix4x4[] GetMatrixArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetFloatArrayImplList(int name, object list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetVectorArrayImplList(int name, object list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetColorArrayImplList(int name, object list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetMatrixArrayImplList(int name, object list);
    }
}
