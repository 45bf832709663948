// Builds a closed square sprite shape into its object's mesh in Start: the fill from the first
// material's texture, the edge from a sprite over the second material's texture, one material
// per sub-mesh; logs the sub-meshes the generator made.
using KavriEngine;
using KavriEngine.Experimental.D2U;

public class ShapeBuilder : MonoBehaviour
{
    public float side = 3.0f;
    public float pixelsPerUnit = 32.0f;

    void Start()
    {
        Material[] materials = ((MeshRenderer)GetComponent(typeof(MeshRenderer))).sharedMaterials;
        Texture2D fill = materials[0].mainTexture as Texture2D;
        Texture2D edgeTexture = materials[1].mainTexture as Texture2D;
        Rect rect = new Rect();
        rect.width = edgeTexture.width;
        rect.height = edgeTexture.height;
        Vector2 pivot = new Vector2();
        pivot.x = pivot.y = 0.5f;
        Sprite edge = Sprite.Create(edgeTexture, rect, pivot, pixelsPerUnit, 0, SpriteMeshType.FullRect, new Vector4(), false);

        ShapeParams shape = new ShapeParams();
        shape.transform.m00 = shape.transform.m11 = shape.transform.m22 = shape.transform.m33 = 1;
        shape.fillTexture = fill;
        shape.fillPixelsPerUnit = (uint)pixelsPerUnit;
        shape.splineDetail = 4;
        shape.cornerAngleThreshold = 30;
        shape.closedLoop = true;
        shape.cornersDisabled = true;

        // A square around the object's origin, counter-clockwise, with straight segments.
        float h = side / 2;
        float[] xs = { -h, h, h, -h };
        float[] ys = { -h, -h, h, h };
        ControlPoint[] points = new ControlPoint[4];
        PointMetaData[] meta = new PointMetaData[4];
        for (int i = 0; i < 4; ++i)
        {
            points[i].position.x = xs[i];
            points[i].position.y = ys[i];
            meta[i].height = 1;
        }
        AngleRange[] ranges = { new AngleRange { start = -180, end = 180, spriteIndices = new int[] { 0 } } };
        int[] made = SpriteShapeUtility.Generate(((MeshFilter)GetComponent(typeof(MeshFilter))).mesh, shape, points, meta, ranges, new Sprite[] { edge }, new Sprite[0]);
        Debug.Log("ShapeBuilder: sub-meshes [" + string.Join(", ", System.Array.ConvertAll(made, x => x.ToString())) + "]");
    }
}
