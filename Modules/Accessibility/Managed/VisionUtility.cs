// Colours people with the common colour-vision deficiencies can tell apart.
namespace KavriEngine.Accessibility
{
    public static class VisionUtility
    {
        // Distinguishable under protanopia, deuteranopia and tritanopia alike.
        static readonly Color[] s_ColorBlindSafePalette =
        {
            Opaque(0.0f, 0.0f, 0.0f),
            Opaque(0.90f, 0.62f, 0.0f),
            Opaque(0.34f, 0.71f, 0.91f),
            Opaque(0.0f, 0.62f, 0.45f),
            Opaque(0.94f, 0.89f, 0.26f),
            Opaque(0.0f, 0.45f, 0.70f),
            Opaque(0.84f, 0.37f, 0.0f),
            Opaque(0.80f, 0.47f, 0.65f),
            Opaque(1.0f, 1.0f, 1.0f),
        };

        static Color Opaque(float r, float g, float b)
        {
            Color c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = 1.0f;
            return c;
        }

        static float Luminance(Color c)
        {
            return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
        }

        // Fills palette with safe colours whose luminance lies within [minimumLuminance,
        // maximumLuminance], repeating them when the palette is longer; the number of distinct
        // colours that matched.
        public static int GetColorBlindSafePalette(Color[] palette, float minimumLuminance, float maximumLuminance)
        {
            if (palette == null)
                throw new System.ArgumentNullException("palette");
            Color[] matching = new Color[s_ColorBlindSafePalette.Length];
            int count = 0;
            foreach (Color c in s_ColorBlindSafePalette)
            {
                float l = Luminance(c);
                if (l >= minimumLuminance && l <= maximumLuminance)
                    matching[count++] = c;
            }
            for (int i = 0; i < palette.Length; ++i)
                palette[i] = count > 0 ? matching[i % count] : default(Color);
            return count;
        }
    }
}
