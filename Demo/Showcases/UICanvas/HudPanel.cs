// The HUD panel of the UI canvas showcase: a quad of the panel's size around its pivot, built
// through the mesh bindings and handed to the panel's canvas renderer with the default canvas
// material, a white texture and the panel's colour; counts the canvas updates scripts are told of
// and quits the player after a number of frames.
using KavriEngine;

public class HudPanel : MonoBehaviour
{
    public float halfWidth = 40;
    public float halfHeight = 20;
    public float red = 1;
    public float green = 1;
    public float blue = 1;
    public int frames = 40;

    int m_Frames;

    void Start()
    {
        CanvasRenderer panel = (CanvasRenderer)GetComponent(typeof(CanvasRenderer));
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[]
        {
            new Vector3 { x = -halfWidth, y = -halfHeight },
            new Vector3 { x = halfWidth, y = -halfHeight },
            new Vector3 { x = halfWidth, y = halfHeight },
            new Vector3 { x = -halfWidth, y = halfHeight },
        };
        mesh.triangles = new int[] { 0, 1, 2, 2, 3, 0 };
        panel.SetMesh(mesh);
        panel.materialCount = 1;
        panel.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
        panel.SetTexture(Texture2D.whiteTexture);
        panel.SetColor(new Color { r = red, g = green, b = blue, a = 1 });
        Object[] canvases = Object.FindObjectsOfType(typeof(Canvas));
        Canvas hud = (Canvas)canvases[0];
        Debug.Log("HudPanel: " + mesh.vertexCount + " vertices on " + canvases.Length + " canvas (" + hud.renderMode + ", scale " + hud.scaleFactor
            + ", root " + hud.isRootCanvas + ")");
        Canvas.willRenderCanvases += CountCanvasUpdate;
    }

    int m_CanvasUpdates;

    void CountCanvasUpdate()
    {
        ++m_CanvasUpdates;
    }

    void Update()
    {
        if (++m_Frames != frames)
            return;
        CanvasRenderer panel = (CanvasRenderer)GetComponent(typeof(CanvasRenderer));
        Debug.Log("HudPanel: depth " + panel.absoluteDepth + ", " + m_CanvasUpdates + " canvas updates in " + m_Frames + " frames, quitting");
        Application.Quit();
    }
}
