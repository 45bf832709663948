// Camera-facing cards: the asset describing the card's size, its outline mesh and its atlas, and
// the renderer drawing one at its game object's position.
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed class BillboardAsset : Object
    {
        public BillboardAsset()
        {
            Internal_Create(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(BillboardAsset self);

        public extern float width { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float height { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float bottom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int imageCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int indexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Vector4[] GetImageTexCoords();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetImageTexCoords(Vector4[] imageTexCoords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Vector2[] GetVertices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetVertices(Vector2[] vertices);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ushort[] GetIndices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetIndices(ushort[] indices);

        // The values the billboard shader reads, for drawing this card by hand from the camera.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MakeMaterialProperties(MaterialPropertyBlock properties, Camera camera);

        public void GetImageTexCoords(List<Vector4> imageTexCoords)
        {
            Fill(imageTexCoords, GetImageTexCoords());
        }
        public void GetVertices(List<Vector2> vertices)
        {
            Fill(vertices, GetVertices());
        }
        public void GetIndices(List<ushort> indices)
        {
            Fill(indices, GetIndices());
        }
        public void SetImageTexCoords(List<Vector4> imageTexCoords)
        {
            if (imageTexCoords == null)
                throw new System.ArgumentNullException("imageTexCoords");
            SetImageTexCoords(imageTexCoords.ToArray());
        }
        public void SetVertices(List<Vector2> vertices)
        {
            if (vertices == null)
                throw new System.ArgumentNullException("vertices");
            SetVertices(vertices.ToArray());
        }
        public void SetIndices(List<ushort> indices)
        {
            if (indices == null)
                throw new System.ArgumentNullException("indices");
            SetIndices(indices.ToArray());
        }

        // Copies into (out of) a caller's array of at least the count; the list forms above go
        // through whole arrays instead.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetImageTexCoordsInternal(Vector4[] into);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetImageTexCoordsInternalList(Vector4[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVerticesInternal(Vector2[] into);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetVerticesInternalList(Vector2[] values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetIndicesInternal(ushort[] into);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIndicesInternalList(ushort[] values, int count);

        static void Fill<T>(List<T> list, T[] values)
        {
            if (list == null)
                throw new System.ArgumentNullException("list");
            list.Clear();
            list.AddRange(values);
        }
    }

    public sealed class BillboardRenderer : Renderer
    {
        public extern BillboardAsset billboard { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
