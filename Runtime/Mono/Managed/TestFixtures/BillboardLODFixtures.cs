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
            LODGroup.crossFadeAnimationDuration = -1.0f;
            TestLog.Add("duration " + LODGroup.crossFadeAnimationDuration);
            group.enabled = false;
            TestLog.Add("enabled " + group.enabled);
            LODGroup none = null;
            TestLog.Add("null group: " + Catch(() => none.ForceLOD(0)));
        }
    }
}
