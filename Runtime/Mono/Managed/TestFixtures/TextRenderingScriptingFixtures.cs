// What the text rendering runtime tests run: a TextGenerator populated over a given font with its
// records read through the managed lists, disposal twice, the refusals of a disposed generator and
// a null results list, text mesh and GUI text properties, the font texture's rebuilt event, and
// receivers whose native object is gone.
using System;
using System.Collections.Generic;
using KavriEngine;

namespace KavriTest.Text
{
    public static class TextScripting
    {
        static void Log(string line) { TestLog.Add(line); }

        static string Catch(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        public static void Generate(Font font)
        {
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color = new Color { r = 1, g = 1, b = 1, a = 1 };
            settings.scaleFactor = 1;
            settings.lineSpacing = 1;
            settings.textAnchor = TextAnchor.UpperLeft;
            settings.generationExtents = new Vector2 { x = 100, y = 50 };
            settings.pivot = new Vector2 { x = 0, y = 1 };
            Log("populated " + generator.Populate("AB", settings));
            Log("counts " + generator.vertexCount + " " + generator.characterCount + " " + generator.lineCount);
            IList<UIVertex> verts = generator.verts;
            IList<UICharInfo> characters = generator.characters;
            IList<UILineInfo> lines = generator.lines;
            Log("lists " + verts.Count + " " + characters.Count + " " + lines.Count);
            Log("first vertex " + verts[0].position.x + " " + verts[0].position.y + ", second character x " + characters[1].cursorPos.x + " width " + characters[1].charWidth);
            Log("line height " + lines[0].height + " top " + lines[0].topY);
            Log("arrays " + generator.GetVerticesArray().Length + " " + generator.GetCharactersArray().Length + " " + generator.GetLinesArray().Length);
            Log("null list: " + Catch(() => generator.GetVertices(null)));
            generator.Dispose();
            generator.Dispose();
            Log("disposed twice");
            Log("after dispose: " + Catch(() => { int n = generator.vertexCount; }));
            Log("font size " + font.fontSize + ", line height " + font.lineHeight + ", ascent " + font.ascent + ", dynamic " + font.dynamic);
            CharacterInfo info;
            Log("character A " + font.GetCharacterInfo('A', out info) + " advance " + info.advance + ", missing " + font.GetCharacterInfo('\u4e00', out info));
        }

        public static void Mesh(TextMesh mesh)
        {
            mesh.text = "Hi";
            mesh.color = new Color { r = 1.2f, g = -0.5f, b = 0.5f, a = 1 };
            Color color = mesh.color;
            Log("text " + mesh.text + ", colour " + Math.Round(color.r * 255) + " " + Math.Round(color.g * 255) + " " + Math.Round(color.b * 255) + " " + Math.Round(color.a * 255));
            mesh.anchor = TextAnchor.MiddleCenter;
            Log("anchor " + mesh.anchor + ", rich " + mesh.richText + ", size " + mesh.characterSize);
        }

        public static void Gui(GUIText text, Font font)
        {
            text.text = "Score";
            text.font = font;
            text.pixelOffset = new Vector2 { x = 2, y = -3 };
            text.anchor = TextAnchor.LowerRight;
            text.alignment = TextAlignment.Right;
            text.lineSpacing = 1.5f;
            text.tabSize = 2;
            text.fontSize = 0;
            text.fontStyle = FontStyle.Bold;
            text.richText = false;
            text.color = new Color { r = 0, g = 0.5f, b = 2, a = 1 };
            Color color = text.color;
            Log("text " + text.text + ", font " + (text.font == font) + ", offset " + text.pixelOffset.x + " " + text.pixelOffset.y);
            Log("anchor " + text.anchor + ", alignment " + text.alignment + ", spacing " + text.lineSpacing + ", tab " + text.tabSize + ", style " + text.fontStyle + ", rich " + text.richText);
            Log("colour " + Math.Round(color.r * 255) + " " + Math.Round(color.g * 255) + " " + Math.Round(color.b * 255) + " " + Math.Round(color.a * 255));
            Material own = text.material;
            Log("material " + own.name + ", made once " + (text.material == own));
        }
        static Font s_Watched;
        static void OnRebuilt(Font font) { Log("rebuilt " + (font == s_Watched) + " size " + font.fontSize); }
        public static void WatchRebuilds(Font font)
        {
            s_Watched = font;
            Font.textureRebuilt += OnRebuilt;
            Log("watching");
        }
        public static void StopWatching()
        {
            Font.textureRebuilt -= OnRebuilt;
            s_Watched = null;
            Log("stopped");
        }
        static string Kind(Action action) { return Catch(action).Split(':')[0]; }

        public static void GoneReceivers(Font font, TextMesh mesh, GUIText text)
        {
            Log("gui text: " + Kind(() => text.text = "x"));
            Log("gui offset: " + Kind(() => { Vector2 v = text.pixelOffset; }));
            Log("font size: " + Kind(() => { int n = font.fontSize; }));
            Log("font request: " + Kind(() => font.RequestCharactersInTexture("a")));
            Log("mesh text: " + Kind(() => mesh.text = "x"));
            Log("mesh colour: " + Kind(() => { Color c = mesh.color; }));
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            Log("populate with a gone font: " + Kind(() => generator.Populate("a", settings)));
            generator.Dispose();
        }
    }
}
