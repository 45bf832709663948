// Scripts of the texture scripting tests: atlases of generated textures read back through their
// rectangles, atlases of bare sizes, a custom render texture's settings through its properties,
// texel copies and conversions between textures, and the calls' refusals, each result or exception
// written to the test log.
using System;
using System.Collections.Generic;
using KavriEngine;

namespace KavriTest.Textures
{
    public static class TextureScripting
    {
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

        static void Log(string line)
        {
            TestLog.Add(line);
        }

        static Texture2D MakeFilled(int width, int height, byte red, byte green)
        {
            Texture2D texture = new Texture2D(width, height, TextureFormat.RGBA32, false);
            Color32[] pixels = new Color32[width * height];
            for (int i = 0; i < pixels.Length; ++i)
            {
                pixels[i].r = red;
                pixels[i].g = green;
                pixels[i].b = (byte)i;
                pixels[i].a = 255;
            }
            texture.SetPixels32(pixels);
            return texture;
        }

        static string Describe(Rect rect)
        {
            return rect.x + " " + rect.y + " " + rect.width + " " + rect.height;
        }

        // Whether the atlas holds the texture's pixels, row by row, where its rectangle says.
        static bool HoldsPixels(Texture2D atlas, Color32[] atlasPixels, Rect rect, Texture2D texture)
        {
            int x0 = (int)Math.Round(rect.x * atlas.width);
            int y0 = (int)Math.Round(rect.y * atlas.height);
            if ((int)Math.Round(rect.width * atlas.width) != texture.width || (int)Math.Round(rect.height * atlas.height) != texture.height)
                return false;
            Color32[] pixels = texture.GetPixels32();
            for (int y = 0; y < texture.height; ++y)
                for (int x = 0; x < texture.width; ++x)
                {
                    Color32 a = atlasPixels[(y0 + y) * atlas.width + x0 + x];
                    Color32 b = pixels[y * texture.width + x];
                    if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a)
                        return false;
                }
            return true;
        }

        public static void PackAtlas()
        {
            Texture2D[] inputs = { MakeFilled(16, 8, 200, 0), MakeFilled(8, 8, 0, 200), null, MakeFilled(4, 4, 90, 90) };
            Texture2D atlas = new Texture2D(1, 1, TextureFormat.RGBA32, false);
            Rect[] rects = atlas.PackTextures(inputs, 0, 64);
            Log("rects " + rects.Length + ", atlas " + atlas.width + "x" + atlas.height + ", format " + atlas.format);
            Color32[] atlasPixels = atlas.GetPixels32();
            for (int i = 0; i < inputs.Length; ++i)
            {
                if (inputs[i] == null)
                    Log("input " + i + ": " + Describe(rects[i]));
                else
                    Log("input " + i + ": pixels in place " + HoldsPixels(atlas, atlasPixels, rects[i], inputs[i]));
            }

            Texture2D hidden = MakeFilled(4, 4, 1, 2);
            hidden.Apply(false, true);
            Texture2D second = new Texture2D(1, 1, TextureFormat.RGBA32, false);
            Rect[] withHidden = second.PackTextures(new Texture2D[] { hidden, inputs[1] }, 2, 64, true);
            Log("unreadable input: " + Describe(withHidden[0]) + ", other in place " + (withHidden[1].width > 0));
            Log("atlas no longer readable: " + Catch(() => second.GetPixels32()));
            Log("pixels of unreadable: " + Catch(() => hidden.SetPixels32(new Color32[16])));
            Log("null textures: " + Catch(() => atlas.PackTextures(null, 0)));
        }

        public static void GenerateAtlas()
        {
            Vector2[] sizes = { new Vector2 { x = 30, y = 20 }, new Vector2 { x = 10, y = 40 }, new Vector2 { x = 8, y = 8 } };
            List<Rect> results = new List<Rect>();
            bool packed = Texture2D.GenerateAtlas(sizes, 2, 64, results);
            Log("packed " + packed + ", " + results.Count + " rects");
            bool apart = true;
            for (int i = 0; i < results.Count; ++i)
            {
                Rect a = results[i];
                if (a.width != sizes[i].x || a.height != sizes[i].y || a.x < 0 || a.y < 0 || a.x + a.width > 64 || a.y + a.height > 64)
                    apart = false;
                for (int j = i + 1; j < results.Count; ++j)
                {
                    Rect b = results[j];
                    if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
                        apart = false;
                }
            }
            Log("sizes kept, inside and apart " + apart);

            Vector2[] twoPages = { new Vector2 { x = 40, y = 40 }, new Vector2 { x = 40, y = 40 } };
            Log("two pages: " + Texture2D.GenerateAtlas(twoPages, 0, 64, results) + ", still " + results.Count + " " + Describe(results[0]));
            Vector2[] tooLarge = { new Vector2 { x = 65, y = 1 } };
            // A size wider than the atlas is scaled down to it, keeping its aspect.
            Log("too large: " + Texture2D.GenerateAtlas(tooLarge, 0, 64, results) + ", shrunk to " + results[0].width + " wide");
            Vector2[] notANumber = { new Vector2 { x = 4, y = 4 }, new Vector2 { x = float.NaN, y = 4 } };
            Log("not a number: " + Texture2D.GenerateAtlas(notANumber, 0, 64, results) + ", still " + results.Count);
            Vector2[] infinite = { new Vector2 { x = float.PositiveInfinity, y = 4 } };
            Log("infinite: " + Texture2D.GenerateAtlas(infinite, 0, 64, results));
            Vector2[] negative = { new Vector2 { x = 4, y = -1 } };
            Log("negative: " + Texture2D.GenerateAtlas(negative, 0, 64, results));
            Log("null sizes: " + Catch(() => Texture2D.GenerateAtlas(null, 0, 64, results)));
            Log("null results: " + Catch(() => Texture2D.GenerateAtlas(sizes, 0, 64, null)));

            // A list whose array is long enough keeps it; only its count changes.
            List<Rect> roomy = new List<Rect>(16);
            for (int i = 0; i < 5; ++i)
                roomy.Add(new Rect());
            Log("roomy: " + Texture2D.GenerateAtlas(sizes, 0, 64, roomy) + ", " + roomy.Count + " rects, capacity " + roomy.Capacity);
        }

        public static void CreationAndPixelRefusals()
        {
            Log("16385 wide: " + Catch(() => new Texture2D(16385, 4)));
            Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            Log("mips " + texture.mipmapCount + ", pixels of mip 1: " + (texture.GetPixels32(1) == null ? "null" : "array"));
            Log("set mip -1: " + Catch(() => texture.SetPixels32(new Color32[16], -1)));
            Texture2D.DestroyImmediate(texture);
            Log("destroyed: " + Catch(() => texture.GetPixels32()).Split(':')[0]);
        }

        public static void SamplerSettings()
        {
            Texture2D texture = new Texture2D(4, 2, TextureFormat.RGBA32, false);
            Log("defaults: " + texture.filterMode + " " + texture.anisoLevel + " " + texture.mipMapBias + " " + texture.wrapMode + ", dimension "
                + texture.dimension + ", texel " + texture.texelSize.x + " " + texture.texelSize.y);
            texture.filterMode = FilterMode.Trilinear;
            texture.anisoLevel = 4;
            texture.mipMapBias = -0.5f;
            texture.wrapMode = TextureWrapMode.Clamp;
            texture.wrapModeV = TextureWrapMode.Mirror;
            Log("set: " + texture.filterMode + " " + texture.anisoLevel + " " + texture.mipMapBias + " " + texture.wrapMode + " " + texture.wrapModeU
                + " " + texture.wrapModeV + " " + texture.wrapModeW);
            int limit = Texture.masterTextureLimit;
            Texture.masterTextureLimit = 1;
            Log("limit " + Texture.masterTextureLimit);
            Texture.masterTextureLimit = limit;
            AnisotropicFiltering filtering = Texture.anisotropicFiltering;
            Texture.anisotropicFiltering = AnisotropicFiltering.ForceEnable;
            Log("filtering " + Texture.anisotropicFiltering);
            Texture.anisotropicFiltering = filtering;
            CustomRenderTexture crt = new CustomRenderTexture(8, 8);
            Log("custom render texture dimension " + crt.dimension);
        }

        public static void RenderTextureDescription()
        {
            RenderTexture rt = new RenderTexture(256, 128, 8, RenderTextureFormat.ARGB32);
            Log("made " + rt.width + "x" + rt.height + ", depth " + rt.depth + ", power of two " + rt.isPowerOfTwo + ", created " + rt.IsCreated()
                + ", enabled " + rt.enabled);
            rt.depth = 32;
            rt.antiAliasing = 2;
            rt.volumeDepth = 4;
            rt.useMipMap = true;
            rt.autoGenerateMips = false;
            rt.enableRandomWrite = true;
            rt.bindTextureMS = true;
            rt.isCubemap = true;
            Log("set: depth " + rt.depth + ", samples " + rt.antiAliasing + ", volume " + rt.volumeDepth + ", mips " + rt.useMipMap + " "
                + rt.autoGenerateMips + ", random write " + rt.enableRandomWrite + ", bind MS " + rt.bindTextureMS + ", cube " + rt.isCubemap + " "
                + rt.dimension);
            rt.isVolume = true;
            Log("volume " + rt.isVolume + " " + rt.dimension + ", cube " + rt.isCubemap);
            rt.isCubemap = false;
            rt.width = 300;
            Log("300 wide: power of two " + rt.isPowerOfTwo + ", dynamic scale " + rt.useDynamicScale);
            Log("stencil of null: " + Catch(() => RenderTexture.SupportsStencil(null)));
            KavriEngine.Object.DestroyImmediate(rt);
            Log("destroyed: " + Catch(() => rt.antiAliasing = 1).Split(':')[0]);
        }

        public static void TemporariesAndDescriptors()
        {
            Log("release null: " + Catch(() => RenderTexture.ReleaseTemporary(null)));
            RenderTextureDescriptor noSamples = new RenderTextureDescriptor(16, 16, RenderTextureFormat.ARGB32, 0);
            noSamples.msaaSamples = 0;
            Log("no samples: " + (RenderTexture.GetTemporary(noSamples) == null ? "null" : "texture"));

            RenderTexture rt = new RenderTexture(8, 8, 0);
            RenderTextureDescriptor wanted = new RenderTextureDescriptor(32, 16, RenderTextureFormat.ARGBHalf, 16);
            wanted.useMipMap = true;
            rt.descriptor = wanted;
            RenderTextureDescriptor got = rt.descriptor;
            Log("descriptor set: " + rt.width + "x" + rt.height + " " + rt.format + " " + rt.depth + ", mips " + got.useMipMap + " " + rt.useMipMap);
            Log("active is back buffer: " + (RenderTexture.active == null));
            RenderBuffer color = rt.colorBuffer;
            Log("colour buffer: created " + rt.IsCreated() + ", surface " + (color.GetNativeRenderBufferPtr() != IntPtr.Zero) + ", depth surface "
                + (rt.depthBuffer.GetNativeRenderBufferPtr() != IntPtr.Zero));
            Log("refused once created: " + Catch(() => rt.width = 64) + " " + rt.width);
            rt.Release();
            Log("released: created " + rt.IsCreated());
            KavriEngine.Object.DestroyImmediate(rt);
            Log("buffer of destroyed: " + (rt.colorBuffer.GetNativeRenderBufferPtr() == IntPtr.Zero));
        }

        public static void PixelsAndRawData()
        {
            Texture2D texture = new Texture2D(4, 2, TextureFormat.RGBA32, false);
            texture.SetPixel(1, 0, new Color { r = 1, g = 0, b = 0, a = 1 });
            Log("pixel " + texture.GetPixel(1, 0).r + ", repeated " + texture.GetPixel(5, 0).r + ", bilinear near it red "
                + (texture.GetPixelBilinear(0.375f, 0.25f).r > 0.5f));
            Color green = new Color { r = 0, g = 1, b = 0, a = 1 };
            texture.SetPixels(0, 1, 2, 1, new Color[] { green, green });
            Color[] block = texture.GetPixels(0, 1, 2, 1);
            Log("block " + block.Length + ": " + block[0].g + " " + block[1].g + ", all " + texture.GetPixels().Length);
            Log("huge block: " + (texture.GetPixels(0, 0, 65536, 65536) == null ? "null" : "array"));
            Log("short block: " + Catch(() => texture.SetPixels32(0, 0, 4, 3, new Color32[10])));

            byte[] raw = texture.GetRawTextureData();
            Log("raw " + raw.Length + ": " + raw[4] + " " + raw[5]);
            Log("short raw: " + Catch(() => texture.LoadRawTextureData(new byte[8])));
            Log("no raw: " + Catch(() => texture.LoadRawTextureData(new byte[0])));
            byte[] sevens = new byte[32];
            for (int i = 0; i < sevens.Length; ++i)
                sevens[i] = 7;
            texture.LoadRawTextureData(sevens);
            Log("loaded: " + texture.GetPixels32()[3].a);

            texture.Resize(8, 8);
            Log("resized " + texture.width + "x" + texture.height + ", " + texture.format);
            Texture2D plain = new Texture2D(4, 4, TextureFormat.RGB24, false);
            plain.Compress(false);
            Log("compressed " + plain.format + ", raw " + plain.GetRawTextureData().Length);

            plain.UpdateExternalTexture(new IntPtr(77));
            texture.Apply(false, true);
            Log("unreadable raw: " + texture.GetRawTextureData().Length + ", pixel " + Catch(() => texture.GetPixel(0, 0)).Split(':')[0]);
            Log("unreadable resize: " + texture.Resize(2, 2, TextureFormat.RGBA32, false) + " " + texture.width);
        }

        static string DescribeZone(CustomRenderTextureUpdateZone zone)
        {
            return zone.updateZoneCenter.x + " " + zone.updateZoneCenter.y + " " + zone.updateZoneCenter.z + " / " + zone.updateZoneSize.x + " "
                + zone.updateZoneSize.y + " / " + zone.rotation + " " + zone.passIndex + " " + zone.needSwap;
        }

        public static void CustomRenderTextureSettings(Material ink)
        {
            CustomRenderTexture crt = new CustomRenderTexture(32, 16, RenderTextureFormat.ARGB32, RenderTextureReadWrite.Linear);
            Log("size " + crt.width + "x" + crt.height + ", format " + crt.format + ", sRGB " + crt.sRGB + ", depth " + crt.depth);
            Color white = crt.initializationColor;
            Log("defaults: material " + (crt.material == null) + ", colour " + white.r + " " + white.g + " " + white.b + " " + white.a + ", update "
                + crt.updateMode + ", init " + crt.initializationMode + ", source " + crt.initializationSource + ", pass " + crt.shaderPass
                + ", faces " + crt.cubemapFaceMask.ToString("X") + ", double " + crt.doubleBuffered + ", wrap " + crt.wrapUpdateZones + ", space "
                + crt.updateZoneSpace);

            crt.material = ink;
            crt.updateMode = CustomRenderTextureUpdateMode.Realtime;
            crt.initializationMode = CustomRenderTextureUpdateMode.OnLoad;
            crt.cubemapFaceMask = 5;
            crt.doubleBuffered = true;
            crt.wrapUpdateZones = true;
            crt.initializationColor = new Color { r = 0.25f, g = 0.5f, b = 0.75f, a = 1 };
            Texture2D source = new Texture2D(2, 2);
            crt.initializationTexture = source;
            crt.shaderPass = 3;
            Color color = crt.initializationColor;
            Log("set: material same " + ReferenceEquals(crt.material, ink) + ", update " + crt.updateMode + ", init " + crt.initializationMode
                + ", faces " + crt.cubemapFaceMask + ", double " + crt.doubleBuffered + ", wrap " + crt.wrapUpdateZones + ", colour " + color.r
                + " " + color.g + " " + color.b + ", texture same " + ReferenceEquals(crt.initializationTexture, source) + ", pass " + crt.shaderPass);

            // A material to initialise from replaces the texture and the colour.
            crt.initializationSource = CustomRenderTextureInitializationSource.Material;
            crt.initializationMaterial = ink;
            color = crt.initializationColor;
            Log("from material: source " + crt.initializationSource + ", material same " + ReferenceEquals(crt.initializationMaterial, ink)
                + ", texture " + (crt.initializationTexture == null ? "none" : "kept") + ", colour " + color.r + " " + color.g + " " + color.b);
            crt.material = null;
            Log("material cleared: " + (crt.material == null));

            CustomRenderTextureUpdateZone first = new CustomRenderTextureUpdateZone();
            first.updateZoneCenter = new Vector3 { x = 0.5f, y = 0.25f, z = 0.5f };
            first.updateZoneSize = new Vector3 { x = 0.5f, y = 0.5f, z = 1 };
            first.rotation = 45;
            first.passIndex = -1;
            CustomRenderTextureUpdateZone second = first;
            second.passIndex = 1;
            second.needSwap = true;
            crt.SetUpdateZones(new CustomRenderTextureUpdateZone[] { first, second });
            List<CustomRenderTextureUpdateZone> zones = new List<CustomRenderTextureUpdateZone>();
            crt.GetUpdateZones(zones);
            Log("zones " + zones.Count + ": " + DescribeZone(zones[0]) + " | " + DescribeZone(zones[1]));
            crt.updateZoneSpace = CustomRenderTextureUpdateZoneSpace.Pixel;
            crt.GetUpdateZones(zones);
            Log("in pixels (" + crt.updateZoneSpace + "): " + DescribeZone(zones[0]));
            Log("null list: " + Catch(() => crt.GetUpdateZones(null)));
            crt.SetUpdateZones(null);
            crt.GetUpdateZones(zones);
            Log("null zones: " + zones.Count);
            crt.SetUpdateZones(new CustomRenderTextureUpdateZone[] { first });
            crt.ClearUpdateZones();
            crt.GetUpdateZones(zones);
            Log("cleared: " + zones.Count);
            Log("requests: " + Catch(() => { crt.Initialize(); crt.Update(3); }));

            CustomRenderTexture srgb = new CustomRenderTexture(4, 4, RenderTextureFormat.ARGB32, RenderTextureReadWrite.sRGB);
            Log("sRGB texture: " + srgb.sRGB + ", depth 24 -> " + Catch(() => srgb.depth = 24) + " " + srgb.depth);
            // Without player settings the active colour space is not linear: the default reads and writes plain values.
            Log("default read-write sRGB: " + new CustomRenderTexture(4, 4).sRGB);
            KavriEngine.Object.DestroyImmediate(crt);
            Log("destroyed: " + Catch(() => crt.updateMode = CustomRenderTextureUpdateMode.OnDemand).Split(':')[0]);
            Log("destroyed null list: " + Catch(() => crt.GetUpdateZones(null)));
        }
        static Color[] Fill(int count, float green)
        {
            Color[] colors = new Color[count];
            for (int i = 0; i < count; ++i)
                colors[i] = new Color { r = 0, g = green, b = 0, a = 1 };
            return colors;
        }

        static Color32[] Fill32(int count, byte red)
        {
            Color32[] colors = new Color32[count];
            for (int i = 0; i < count; ++i)
                colors[i] = new Color32 { r = red, g = 0, b = 0, a = 255 };
            return colors;
        }

        static long Byte(float value)
        {
            return (long)Math.Round(value * 255);
        }

        public static void TemporaryPool()
        {
            RenderTexture first = RenderTexture.GetTemporary(32, 16, 24, RenderTextureFormat.ARGB32);
            Log("temporary: " + first.width + "x" + first.height + " depth " + first.depth + ", created " + first.IsCreated() + ", filter "
                + first.filterMode);
            first.filterMode = FilterMode.Point;
            first.MarkRestoreExpected();
            first.SetGlobalShaderProperty("_PoolTexture");
            RenderTexture.ReleaseTemporary(first);
            RenderTexture again = RenderTexture.GetTemporary(32, 16, 24, RenderTextureFormat.ARGB32);
            Log("same after release: " + ReferenceEquals(first, again) + ", filter " + again.filterMode);
            RenderTexture other = RenderTexture.GetTemporary(16, 16, 0, RenderTextureFormat.ARGB32);
            RenderTexture inUse = RenderTexture.GetTemporary(32, 16, 24, RenderTextureFormat.ARGB32);
            Log("other size: new " + !ReferenceEquals(other, again) + ", " + other.width + "x" + other.height + " depth " + other.depth
                + "; same size in use: new " + !ReferenceEquals(inUse, again));
            RenderTexture.ReleaseTemporary(other);
            RenderTexture.ReleaseTemporary(inUse);
            RenderTexture.ReleaseTemporary(again);
            Log("released twice: " + Catch(() => RenderTexture.ReleaseTemporary(again)));
            Log("descriptor vr usage: " + new RenderTextureDescriptor(8, 8, RenderTextureFormat.ARGB32, 0).vrUsage);
            Log("destroyed mark: " + Catch(() => { RenderTexture gone = new RenderTexture(4, 4, 0); KavriEngine.Object.DestroyImmediate(gone); gone.MarkRestoreExpected(); }).Split(':')[0]);
        }

        public static void ReadPixelsIntoTexture()
        {
            Texture2D target = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            target.SetPixels32(Fill32(16, 200));
            RenderTexture rt = new RenderTexture(8, 8, 0);
            rt.Create();
            RenderTexture.active = rt;
            // x -1 loses a column; the destination at x 1 keeps three.
            target.ReadPixels(new Rect { x = -1, y = 0, width = 8, height = 3 }, 1, 0);
            Color32[] pixels = target.GetPixels32();
            Log("flipped rows: " + pixels[1].r + " " + pixels[4 + 1].r + " " + pixels[8 + 3].r + ", kept " + pixels[0].r + " " + pixels[12 + 1].r);
            RenderTexture.active = null;
            target.ReadPixels(new Rect { x = 0, y = 0, width = 4, height = 2 }, 0, 2, false);
            pixels = target.GetPixels32();
            Log("back buffer rows: " + pixels[8].r + " " + pixels[12].r);
            target.ReadPixels(new Rect { x = 0, y = 0, width = 2, height = 2 }, 4, 0);
            target.Apply(false, true);
            Log("unreadable: " + Catch(() => target.ReadPixels(new Rect { x = 0, y = 0, width = 1, height = 1 }, 0, 0)).Split(':')[0]);
            rt.Release();
        }

        public static void CubemapCalls()
        {
            Cubemap cube = new Cubemap(8, TextureFormat.RGBA32, true);
            Log("cube " + cube.width + "x" + cube.height + ", mips " + cube.mipmapCount + ", " + cube.format + ", " + cube.dimension);
            Log("16385: " + Catch(() => new Cubemap(16385, TextureFormat.RGBA32, false)));
            for (int f = 0; f < 6; ++f)
                cube.SetPixels(Fill(64, f * 51 / 255f), (CubemapFace)f);
            string faces = "";
            for (int f = 0; f < 6; ++f)
                faces += " " + Byte(cube.GetPixels((CubemapFace)f)[5].g);
            Log("faces" + faces);
            cube.SetPixel(CubemapFace.PositiveY, 1, 2, new Color { r = 1, g = 0, b = 0, a = 1 });
            Log("pixel +Y " + cube.GetPixel(CubemapFace.PositiveY, 1, 2).r + ", -Y " + cube.GetPixel(CubemapFace.NegativeY, 1, 2).r);
            cube.SetPixels(Fill(16, 1), CubemapFace.NegativeZ, 1);
            Color[] level = cube.GetPixels(CubemapFace.NegativeZ, 1);
            Log("mip 1: " + level.Length + " " + level[15].g + ", mip 3: " + cube.GetPixels(CubemapFace.NegativeZ, 3).Length);
            cube.SetPixel((CubemapFace)6, 0, 0, new Color());
            cube.SmoothEdges();
            cube.Apply(false);
            cube.Apply(false, true);
            Log("unreadable: " + Catch(() => cube.GetPixels(CubemapFace.PositiveX)).Split(':')[0] + ", format " + cube.format);
            KavriEngine.Object.DestroyImmediate(cube);
            Log("destroyed: " + Catch(() => cube.SmoothEdges(1)).Split(':')[0]);
        }

        public static void VolumeCalls()
        {
            Texture3D volume = new Texture3D(4, 2, 2, TextureFormat.RGBA32, true);
            Log("volume " + volume.width + "x" + volume.height + "x" + volume.depth + ", " + volume.format + ", " + volume.dimension + ", levels "
                + volume.GetPixels(0).Length + " " + volume.GetPixels32(1).Length + " " + volume.GetPixels(2).Length);
            Color32[] texels = Fill32(16, 0);
            for (int i = 0; i < texels.Length; ++i)
                texels[i].r = (byte)i;
            volume.SetPixels32(texels);
            Log("texel 9: " + volume.GetPixels32()[9].r + ", as float " + Byte(volume.GetPixels()[9].r));
            volume.SetPixels32(new Color32[15]);
            Log("short level kept: " + volume.GetPixels32()[9].r);
            volume.SetPixels(Fill(2, 1), 1);
            Log("mip 1 set: " + volume.GetPixels(1)[1].g + ", mip -1: " + volume.GetPixels(-1).Length);
            volume.Apply(false);
            Log("compressed: " + Catch(() => new Texture3D(4, 4, 4, TextureFormat.DXT1, false)));
            volume.Apply(true, true);
            Log("unreadable: " + Catch(() => volume.GetPixels32()).Split(':')[0] + ", depth " + volume.depth);
        }

        public static void ArrayCalls()
        {
            Texture2DArray slices = new Texture2DArray(4, 2, 3, TextureFormat.RGBA32, false, true);
            Log("slices " + slices.width + "x" + slices.height + "x" + slices.depth + ", " + slices.format + ", " + slices.dimension);
            for (int s = 0; s < 3; ++s)
                slices.SetPixels32(Fill32(8, (byte)(10 * s)), s);
            Log("slice reds " + slices.GetPixels32(0)[7].r + " " + slices.GetPixels32(1)[7].r + " " + Byte(slices.GetPixels(2)[3].r));
            slices.SetPixels32(Fill32(8, 99), 3);
            Log("mip 1: " + slices.GetPixels(0, 1).Length);
            slices.SetPixels32(Fill32(9, 1), 1);
            Log("kept " + slices.GetPixels32(1)[0].r);
            Log("no slices: " + Catch(() => new Texture2DArray(4, 4, 0, TextureFormat.RGBA32, false)));
            slices.Apply(false, true);
            Log("unreadable slices: " + Catch(() => slices.GetPixels(0)).Split(':')[0]);

            CubemapArray cubes = new CubemapArray(4, 2, TextureFormat.RGBA32, true);
            Log("cubes " + cubes.width + ", " + cubes.cubemapCount + ", " + cubes.format + ", " + cubes.dimension + ", mip 2 "
                + cubes.GetPixels32(CubemapFace.PositiveX, 0, 2).Length);
            for (int e = 0; e < 2; ++e)
                for (int f = 0; f < 6; ++f)
                    cubes.SetPixels32(Fill32(16, (byte)(e * 6 + f)), (CubemapFace)f, e);
            Log("images " + cubes.GetPixels32(CubemapFace.NegativeY, 1)[0].r + " " + cubes.GetPixels32(CubemapFace.PositiveX, 0)[15].r + " "
                + Byte(cubes.GetPixels(CubemapFace.NegativeZ, 1)[3].r));
            cubes.SetPixels32(Fill32(16, 1), (CubemapFace)6, 0);
            cubes.SetPixels32(Fill32(16, 1), CubemapFace.PositiveX, 2);
            cubes.SetPixels32(new Color32[17], CubemapFace.PositiveX, 0);
            Log("cube count 0: " + Catch(() => new CubemapArray(4, 0, TextureFormat.RGBA32, false)));
            cubes.Apply(true);
            cubes.Apply(false, true);
            Log("unreadable cubes: " + Catch(() => cubes.GetPixels32(CubemapFace.PositiveX, 0)).Split(':')[0] + ", count " + cubes.cubemapCount);
        }

        static bool SamePixels(Texture2D a, Texture2D b)
        {
            Color32[] x = a.GetPixels32();
            Color32[] y = b.GetPixels32();
            if (x.Length != y.Length)
                return false;
            for (int i = 0; i < x.Length; ++i)
                if (x[i].r != y[i].r || x[i].g != y[i].g || x[i].b != y[i].b || x[i].a != y[i].a)
                    return false;
            return true;
        }

        public static void CopiesAndConversions()
        {
            Texture2D source = MakeFilled(4, 4, 10, 20);
            Texture2D whole = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            KavriEngine.Graphics.CopyTexture(source, whole);
            Log("whole: " + SamePixels(source, whole));
            Texture2D level = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            KavriEngine.Graphics.CopyTexture(source, 0, 0, level, 0, 0);
            Log("level: " + SamePixels(source, level));
            Texture2D element = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            KavriEngine.Graphics.CopyTexture(source, 0, element, 0);
            Log("element: " + SamePixels(source, element));
            // Texels (1, 2) and (2, 2) of the source to (0, 3) and (1, 3).
            Texture2D region = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            KavriEngine.Graphics.CopyTexture(source, 0, 0, 1, 2, 2, 1, region, 0, 0, 0, 3);
            Color32[] copied = region.GetPixels32();
            Log("region: " + copied[12].b + " " + copied[13].b + " " + copied[13].r);

            KavriEngine.Graphics.CopyTexture(null, whole);
            KavriEngine.Graphics.CopyTexture(source, 0, 3, whole, 0, 0);
            KavriEngine.Graphics.CopyTexture(source, 0, whole, 2);
            KavriEngine.Graphics.CopyTexture(source, 0, 0, 3, 3, 2, 2, whole, 0, 0, 0, 0);
            Texture2D gone = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            KavriEngine.Object.DestroyImmediate(gone);
            KavriEngine.Graphics.CopyTexture(source, gone);

            Texture2D converted = new Texture2D(4, 4, TextureFormat.RGB24, false);
            Log("convert: " + KavriEngine.Graphics.ConvertTexture(source, converted));
            Log("convert element: " + KavriEngine.Graphics.ConvertTexture(source, 0, converted, 0));
            RenderTexture target = new RenderTexture(4, 4, 0);
            Log("convert into a render texture: " + KavriEngine.Graphics.ConvertTexture(source, target));
        }
    }
}
