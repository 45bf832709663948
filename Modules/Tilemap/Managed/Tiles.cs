// The scripted tile classes: tile assets decide what their cells show through TileBase's four
// callbacks, which the native tilemap calls with the shared ITilemap standing for the tilemap.
using System;
using System.Runtime.InteropServices;

namespace KavriEngine.Tilemaps
{
    [Flags]
    public enum TileFlags { None = 0, LockColor = 1, LockTransform = 2, InstantiateGameObjectRuntimeOnly = 4, LockAll = LockColor | LockTransform }

    // Filled by GetTileData. The native side mirrors this layout field by field.
    [StructLayout(LayoutKind.Sequential)]
    public struct TileData
    {
        private Sprite m_Sprite;
        private Color m_Color;
        private Matrix4x4 m_Transform;
        private GameObject m_GameObject;
        private TileFlags m_Flags;
        private Tile.ColliderType m_ColliderType;

        public Sprite sprite { get { return m_Sprite; } set { m_Sprite = value; } }
        public Color color { get { return m_Color; } set { m_Color = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public GameObject gameObject { get { return m_GameObject; } set { m_GameObject = value; } }
        public TileFlags flags { get { return m_Flags; } set { m_Flags = value; } }
        public Tile.ColliderType colliderType { get { return m_ColliderType; } set { m_ColliderType = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TileAnimationData
    {
        private Sprite[] m_AnimatedSprites;
        private float m_AnimationSpeed;
        private float m_AnimationStartTime;

        public Sprite[] animatedSprites { get { return m_AnimatedSprites; } set { m_AnimatedSprites = value; } }
        public float animationSpeed { get { return m_AnimationSpeed; } set { m_AnimationSpeed = value; } }
        public float animationStartTime { get { return m_AnimationStartTime; } set { m_AnimationStartTime = value; } }
    }

    // The tilemap as tile scripts see it. Its first field is set by native code before every call.
    public class ITilemap
    {
        internal Tilemap m_Tilemap;

        internal ITilemap() { }

        public Vector3Int origin { get { return m_Tilemap.origin; } }
        public Vector3Int size { get { return m_Tilemap.size; } }
        public Sprite GetSprite(Vector3Int position) { return m_Tilemap.GetSprite(position); }
        public Color GetColor(Vector3Int position) { return m_Tilemap.GetColor(position); }
        public TileBase GetTile(Vector3Int position) { return m_Tilemap.GetTile(position); }
        public T GetTile<T>(Vector3Int position) where T : TileBase { return m_Tilemap.GetTile(position) as T; }
        public void RefreshTile(Vector3Int position) { m_Tilemap.RefreshTile(position); }

        private static ITilemap CreateInstance() { return new ITilemap(); }
    }

    public abstract class TileBase : ScriptableObject
    {
        public virtual void RefreshTile(Vector3Int position, ITilemap tilemap) { tilemap.RefreshTile(position); }
        public virtual void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData) { }
        public virtual bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData) { return false; }
        public virtual bool StartUp(Vector3Int position, ITilemap tilemap, GameObject go) { return false; }
    }

    public class Tile : TileBase
    {
        public enum ColliderType { None = 0, Sprite = 1, Grid = 2 }

        public Sprite sprite;
        public Color color;
        public Matrix4x4 transform;
        public GameObject gameObject;
        public TileFlags flags;
        public ColliderType colliderType;

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            tileData.sprite = sprite;
            tileData.color = color;
            tileData.transform = transform;
            tileData.gameObject = gameObject;
            tileData.flags = flags;
            tileData.colliderType = colliderType;
        }
    }
}
