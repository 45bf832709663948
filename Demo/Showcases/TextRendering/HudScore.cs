// The HUD score of the text rendering showcase: "Coins: 3" laid out by a TextGenerator in the
// score's rectangle with the built-in font, handed to the score's canvas renderer as a mesh with
// the font's texture; quits the player after a number of frames.
using System.Collections.Generic;
using KavriEngine;

public class HudScore : MonoBehaviour
{
    public string score = "Coins: 3";
    public int fontSize = 24;
    public float width = 160;
    public float height = 40;
    public int frames = 40;

    int m_Frames;

    void Start()
    {
        Object[] titles = Object.FindObjectsOfType(typeof(TextMesh));
        Font font = ((TextMesh)titles[0]).font;
        TextGenerator generator = new TextGenerator();
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = font;
        settings.color = new Color { r = 1, g = 1, b = 1, a = 1 };
        settings.fontSize = fontSize;
        settings.scaleFactor = 1;
        settings.lineSpacing = 1;
        settings.richText = true;
        settings.textAnchor = TextAnchor.MiddleCenter;
        settings.generationExtents = new Vector2 { x = width, y = height };
        settings.pivot = new Vector2 { x = 0.5f, y = 0.5f };
        bool populated = generator.Populate(score, settings);
        IList<UIVertex> verts = generator.verts;
        Vector3[] positions = new Vector3[verts.Count];
        Color32[] colors = new Color32[verts.Count];
        Vector2[] uvs = new Vector2[verts.Count];
        int[] triangles = new int[verts.Count / 4 * 6];
        for (int i = 0; i < verts.Count; ++i)
        {
            positions[i] = verts[i].position;
            colors[i] = verts[i].color;
            uvs[i] = verts[i].uv0;
        }
        // Quads in the layout's corner order: top-left, top-right, bottom-right, bottom-left.
        for (int q = 0; q < verts.Count / 4; ++q)
        {
            triangles[q * 6 + 0] = q * 4 + 0;
            triangles[q * 6 + 1] = q * 4 + 1;
            triangles[q * 6 + 2] = q * 4 + 2;
            triangles[q * 6 + 3] = q * 4 + 2;
            triangles[q * 6 + 4] = q * 4 + 3;
            triangles[q * 6 + 5] = q * 4 + 0;
        }
        Mesh mesh = new Mesh();
        mesh.vertices = positions;
        mesh.colors32 = colors;
        mesh.uv = uvs;
        mesh.triangles = triangles;
        CanvasRenderer renderer = (CanvasRenderer)GetComponent(typeof(CanvasRenderer));
        renderer.SetMesh(mesh);
        renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), font.texture);
        Debug.Log("HudScore: " + (populated ? "populated" : "not populated") + ", " + generator.characterCount + " characters, "
            + generator.vertexCount + " vertices, " + generator.lineCount + " line, font " + font.fontSize + (font.dynamic ? " dynamic" : ""));
    }

    void Update()
    {
        if (++m_Frames != frames)
            return;
        Debug.Log("HudScore: " + m_Frames + " frames, quitting");
        Application.Quit();
    }
}
