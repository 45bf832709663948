// Every call into the polygon clipper. This file alone is built with exceptions: the clipper
// throws on coordinates out of its range, and such a call answers with an empty result here.
#include "Modules/Physics2D/ColliderClipper.h"

#include <polyclipping/clipper.hpp>

#include <cstring>

namespace
{
    // Copies paths into the clipper library's containers, runs a union or a cleaning there and
    // copies the result back. The raw memory copies need both point types to have the same size
    // and layout. An exception on the way becomes false with the output emptied, so callers only
    // have to test the result.
    static_assert(sizeof(ClipperIntPoint) == sizeof(ClipperLib::IntPoint), "integer points cross over unchanged");
    static_assert(kClipperRange == ClipperLib::hiRange, "the clipper's range");

    void ToClipper(const ClipperPath& in, ClipperLib::Path& out)
    {
        out.resize(in.size());
        // An empty array may have a null data pointer, which must not reach memcpy.
        if (!in.empty())
            std::memcpy(static_cast<void*>(out.data()), in.data(), in.size() * sizeof(ClipperIntPoint));
    }

    void FromClipper(const ClipperLib::Paths& in, ClipperPaths& out)
    {
        out.clear_dealloc();
        out.resize_initialized(in.size(), ClipperPath(out.get_memory_label()));
        for (size_t i = 0; i < in.size(); ++i)
        {
            out[i].resize_uninitialized(in[i].size());
            if (!in[i].empty())
                std::memcpy(out[i].data(), static_cast<const void*>(in[i].data()), in[i].size() * sizeof(ClipperIntPoint));
        }
    }
}

bool UniteClipperPaths(const ClipperUnionInput* inputs, size_t inputCount, ClipperFillRule fill, ClipperPaths& out)
{
    // Emptied before the inputs are read, so out must not be one of the input path sets.
    out.clear_dealloc();
    try
    {
        ClipperLib::Clipper clipper;
        ClipperLib::Path path;
        for (size_t i = 0; i < inputCount; ++i)
            for (const ClipperPath& in : *inputs[i].paths)
            {
                ToClipper(in, path);
                // A closed path with fewer than three distinct points is refused with false, not
                // an exception; it adds nothing and the union goes on with the others.
                clipper.AddPath(path, inputs[i].isClip ? ClipperLib::ptClip : ClipperLib::ptSubject, true);
            }
        const ClipperLib::PolyFillType rule = fill == kClipperFillEvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
        ClipperLib::Paths result;
        if (!clipper.Execute(ClipperLib::ctUnion, result, rule, rule))
            return false;
        FromClipper(result, out);
        return true;
    }
    catch (...)
    {
        out.clear_dealloc();
        return false;
    }
}

bool CleanClipperPolygons(ClipperPaths& paths, double distance)
{
    try
    {
        ClipperLib::Paths converted(paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
            ToClipper(paths[i], converted[i]);
        ClipperLib::CleanPolygons(converted, distance);
        // Only a finished cleaning overwrites the caller's paths.
        FromClipper(converted, paths);
        return true;
    }
    catch (...)
    {
        paths.clear_dealloc();
        return false;
    }
}
