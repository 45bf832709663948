// The flexbox layout calls back into scripts to measure nodes with a measure function.
using System;
using System.Collections.Generic;

namespace KavriEngine.CSSLayout
{
    public enum CSSMeasureMode
    {
        Undefined = 0,
        Exactly = 1,
        AtMost = 2
    }

    public struct CSSSize
    {
        public float width;
        public float height;
    }

    public delegate CSSSize MeasureFunction(IntPtr node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode);

    internal static class Native
    {
        static readonly Dictionary<IntPtr, MeasureFunction> s_MeasureFunctions = new Dictionary<IntPtr, MeasureFunction>();

        internal static void CSSNodeSetMeasureFunc(IntPtr node, MeasureFunction measureFunc)
        {
            lock (s_MeasureFunctions)
            {
                if (measureFunc == null)
                    s_MeasureFunctions.Remove(node);
                else
                    s_MeasureFunctions[node] = measureFunc;
            }
        }

        // Writes the measured size to returnValueAddress; a node without a function measures 0 x 0.
        static unsafe void CSSNodeMeasureInvoke(IntPtr node, float width, CSSMeasureMode widthMode, float height,
            CSSMeasureMode heightMode, IntPtr returnValueAddress)
        {
            MeasureFunction measure;
            lock (s_MeasureFunctions)
                s_MeasureFunctions.TryGetValue(node, out measure);
            CSSSize size = measure != null ? measure(node, width, widthMode, height, heightMode) : new CSSSize();
            *(CSSSize*)returnValueAddress.ToPointer() = size;
        }
    }
}
