// Scripts of the billboard and LOD group runtime tests: an asset made and filled from code, a
// renderer given it, and a LOD group's properties and forced level as a game script sets them.
using KavriEngine;

namespace KavriTest.BillboardLOD
{
    public static class BillboardLODScripting
    {
        static string Catch(System.Action action)
        {
            try { action(); return "ok"; }
            catch (System.Exception e) { return e.GetType().Name; }
        }

        public static void MakeAsset(BillboardRenderer renderer)
        {
            BillboardAsset asset = new BillboardAsset();
            asset.width = 2.0f;
            asset.height = 4.0f;
            asset.bottom = 0.5f;
            Vector2 a, b, c;
            a.x = 0; a.y = 0; b.x = 1; b.y = 0; c.x = 0; c.y = 1;
            asset.SetVertices(new Vector2[] { a, b, c });
            asset.SetIndices(new ushort[] { 0, 1, 2 });
            Vector4 image;
            image.x = 0; image.y = 0; image.z = 1; image.w = -1;
            asset.SetImageTexCoords(new Vector4[] { image });
            TestLog.Add("sizes " + asset.width + " " + asset.height + " " + asset.bottom);
            TestLog.Add("counts " + asset.vertexCount + " " + asset.indexCount + " " + asset.imageCount);
            ushort[] indices = asset.GetIndices();
            TestLog.Add("indices " + indices.Length + " last " + indices[2] + " vertex " + asset.GetVertices()[1].x + " image w " + asset.GetImageTexCoords()[0].w);
            TestLog.Add("null vertices: " + Catch(() => asset.SetVertices((Vector2[])null)));
            renderer.billboard = asset;
            TestLog.Add("renderer has it: " + (renderer.billboard == asset));
        }

        public static void DriveGroup(LODGroup group)
        {
            TestLog.Add("levels " + group.lodCount + " size " + group.size);
            group.size = 3.0f;
            group.fadeMode = LODFadeMode.CrossFade;
            group.animateCrossFading = true;
            Vector3 point;
            point.x = 1; point.y = 2; point.z = 3;
            group.localReferencePoint = point;
            group.ForceLOD(1);
            TestLog.Add("size " + group.size + " mode " + group.fadeMode + " animated " + group.animateCrossFading + " point y " + group.localReferencePoint.y);
            LODGroup.crossFadeAnimationDuration = 2.0f;
            TestLog.Add("negative duration: " + Catch(() => LODGroup.crossFadeAnimationDuration = -1.0f));
            TestLog.Add("zero duration: " + Catch(() => LODGroup.crossFadeAnimationDuration = 0.0f));
            TestLog.Add("duration " + LODGroup.crossFadeAnimationDuration);
            group.enabled = false;
            TestLog.Add("enabled " + group.enabled);
            LODGroup none = null;
            TestLog.Add("null group: " + Catch(() => none.ForceLOD(0)));
        }

        public static void LevelsRoundTrip(LODGroup group, Renderer near, Renderer far)
        {
            LOD[] levels = new LOD[3];
            levels[0] = new LOD(0.6f, new Renderer[] { near });
            levels[0].fadeTransitionWidth = 1.5f;
            levels[1] = new LOD(0.1f, new Renderer[] { far, null });
            levels[1].fadeTransitionWidth = -2.0f;
            levels[2] = new LOD(0.01f, null);
            group.SetLODs(levels);
            LOD[] read = group.GetLODs();
            TestLog.Add("read " + read.Length + " heights " + read[0].screenRelativeTransitionHeight + " " + read[1].screenRelativeTransitionHeight
                + " widths " + read[0].fadeTransitionWidth + " " + read[1].fadeTransitionWidth);
            TestLog.Add("renderers " + read[0].renderers.Length + " " + read[1].renderers.Length + " " + read[2].renderers.Length
                + " near " + (read[0].renderers[0] == near) + " far " + (read[1].renderers[0] == far) + " empty slot " + (read[1].renderers[1] == null));
            read[0].renderers[0] = null;
            TestLog.Add("the group keeps its own: " + (group.GetLODs()[0].renderers[0] == near));
        }

        static LOD Level(float height)
        {
            return new LOD(height, new Renderer[0]);
        }

        public static void LevelsRefused(LODGroup group)
        {
            LOD[] nine = new LOD[9];
            for (int i = 0; i < 9; ++i)
                nine[i] = Level(0.9f - 0.1f * i);
            group.SetLODs(nine);
            TestLog.Add("nine give " + group.lodCount + " last " + group.GetLODs()[7].screenRelativeTransitionHeight.ToString("0.0"));
            group.SetLODs(new LOD[] { Level(0.5f), Level(0.6f) });
            TestLog.Add("rising leaves " + group.lodCount);
            group.SetLODs(new LOD[] { Level(1.5f), Level(1.2f) });
            TestLog.Add("both clamped to one leaves " + group.lodCount);
            TestLog.Add("null levels: " + Catch(() => group.SetLODs(null)));
            group.SetLODs(new LOD[0]);
            TestLog.Add("empty gives " + group.lodCount + " " + group.GetLODs().Length);
        }

        public static void CardProperties(BillboardAsset asset, Camera camera)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloat("_Leftover", 5.0f);
            asset.MakeMaterialProperties(block, camera);
            Vector4 size = block.GetVector("kavri_BillboardSize");
            Vector4 info = block.GetVector("kavri_BillboardInfo");
            Vector4 tangent = block.GetVector("kavri_BillboardTangent");
            Vector4 normal = block.GetVector("kavri_BillboardNormal");
            Vector4 view = block.GetVector("kavri_BillboardCameraParams");
            TestLog.Add("size " + size.x + " " + size.y + " " + size.z + " images " + info.x + " leftover " + block.GetFloat("_Leftover"));
            TestLog.Add("tangent " + tangent.x.ToString("0.000") + " " + tangent.y.ToString("0.000") + " " + tangent.z.ToString("0.000") + " " + tangent.w);
            TestLog.Add("normal " + normal.x.ToString("0.000") + " " + normal.y.ToString("0.000") + " " + normal.z.ToString("0.000") + " " + normal.w);
            TestLog.Add("camera " + view.x + " " + view.y + " " + view.z + " yaw " + view.w.ToString("0.000"));
            BillboardAsset none = null;
            TestLog.Add("no asset: " + Catch(() => none.MakeMaterialProperties(block, camera)));
            TestLog.Add("no block: " + Catch(() => asset.MakeMaterialProperties(null, camera)));
            TestLog.Add("no camera: " + Catch(() => asset.MakeMaterialProperties(block, null)));
        }
    }
}
