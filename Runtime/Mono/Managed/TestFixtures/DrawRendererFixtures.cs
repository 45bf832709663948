// Scripts of the DrawRenderers settings tests: the settings record's layout and what a camera and
// pass names put into it.
using System;
using System.Runtime.InteropServices;
using KavriEngine;
using KavriEngine.Experimental.Rendering;

namespace KavriTest.Graphics
{
    public static class DrawRendererScripting
    {
        public static unsafe void Settings(Camera camera)
        {
            TestLog.Add("DrawRendererSettings " + sizeof(DrawRendererSettings) + " pass names at "
                + Marshal.OffsetOf(typeof(DrawRendererSettings), "m_ShaderPassNames") + " sort settings " + sizeof(DrawRendererSortSettings));
            TestLog.Add("FilterSettings " + sizeof(FilterSettings) + " RenderStateBlock " + sizeof(RenderStateBlock) + " stencil reference at "
                + Marshal.OffsetOf(typeof(RenderStateBlock), "stencilReference") + " RenderStateMapEntry " + sizeof(RenderStateMapEntry));
            RenderStateMapEntry entry = new RenderStateMapEntry("Opaque", new RenderStateBlock(RenderStateMask.Depth));
            RenderStateMapEntry fallback = new RenderStateMapEntry("", entry.stateBlock);
            TestLog.Add("key " + *(int*)&entry + " default " + *(int*)&fallback);
            DrawRendererSettings settings = new DrawRendererSettings(camera, new ShaderPassName("SRPDEFAULTUNLIT"));
            settings.SetShaderPassName(2, new ShaderPassName("Forward"));
            int* words = (int*)&settings;
            int first = sizeof(DrawRendererSortSettings) / 4;
            TestLog.Add("names " + words[first] + " " + words[first + 1] + " " + words[first + 2] + " flags " + (int)settings.flags);
            TestLog.Add("sort flags " + (int)settings.sorting.flags + " orthographic " + settings.sorting.sortOrthographic);
            try
            {
                settings.SetShaderPassName(16, new ShaderPassName("Forward"));
            }
            catch (ArgumentOutOfRangeException)
            {
                TestLog.Add("slot 16 refused");
            }
        }
    }
}
