// Test and fuzz helpers for the GUI style's stored form: a style written with the stream
// writer, read back with the stream reader (either byte order) or through its own type tree.
#pragma once

#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <vector>

namespace GUIStyleStoredForm
{
    // A plain std::vector, so a stored form outlives the temp-memory buffers and can be compared
    // or altered byte by byte.
    typedef std::vector<uint8_t> Bytes;

    inline Bytes Write(GUIStyle& style, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        {
            // The cache points into the buffer, so writer and cache live in an inner scope and are
            // gone before the bytes are copied out.
            MemoryCacheWriter cache(&buffer);
            StreamWriteTransfer writer(flags);
            writer.GetCachedWriter().Init(cache);
            style.Transfer(writer);
            writer.GetCachedWriter().CompleteWriting();
        }
        return Bytes(buffer.begin(), buffer.end());
    }

    // The position the reader reached.
    template<class Reader = StreamReadTransfer>
    uint32_t ReadStream(GUIStyle& style, const Bytes& bytes, uint32_t flags = 0)
    {
        // Empty input leaves the style as it was and returns 0, the same as a reader that has not
        // moved.
        if (bytes.empty())
            return 0;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cache(&buffer);
        Reader reader(flags, kMemDefault);
        reader.GetCachedReader().Init(cache, 0, uint32_t(buffer.size()));
        style.Transfer(reader);
        // Comparing this with the size of the input shows whether the style consumed exactly what
        // was stored.
        return reader.GetCachedReader().End();
    }

    // The tree comes from the same Transfer that Write runs, so its nodes follow the stored order.
    // Transfer adds only the members, which is why the root node is opened and closed by hand
    // here.
    inline void BuildTree(GUIStyle& style, TypeTree& tree)
    {
        tree.Reset();
        TypeTreeBuildTransfer build(tree, 0, &style, int32_t(sizeof(GUIStyle)));
        build.AddNode("Base", GUIStyle::GetTypeString(), &style, 0);
        style.Transfer(build);
        build.EndNode();
    }

    // The tree must describe these bytes, for instance one from BuildTree next to bytes from Write
    // with matching flags.
    inline uint32_t ReadTypeTree(GUIStyle& style, const TypeTree& tree, const Bytes& bytes, uint32_t flags = 0)
    {
        if (bytes.empty())
            return 0;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cache(&buffer);
        TypeTreeReadTransfer transfer;
        CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(buffer.size()), flags, kMemDefault);
        reader.Init(cache, 0, uint32_t(buffer.size()));
        // The root's own type name is passed as the expected one, so entering it does not depend
        // on what the tree calls the type. If the root is not entered, the style stays untouched
        // and EndField must not run.
        if (transfer.BeginField("Base", TypeTreeTypeName(tree.Root()), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
        {
            style.Transfer(transfer);
            transfer.EndField();
        }
        return reader.End();
    }

    // A style with every stored member away from its default.
    inline void FillSample(GUIStyle& style)
    {
        style.m_Name = "button";
        for (int i = 0; i < 8; ++i)
        {
            // Each slot gets its own values, so two swapped slots show up: slot 3 holds background
            // 103 and a red of about 0.3.
            style.GetStateSlot(i)->m_Background = 100 + i;
            style.GetStateSlot(i)->m_TextColor = ColorRGBAf(0.1f * float(i), 0.5f, 1.0f, 1.0f);
        }
        // Four different numbers, so edges stored in the wrong order are noticed.
        style.m_Border = RectOffset{2, 3, 4, 5};
        style.m_Margin = RectOffset{1, 1, 2, 2};
        style.m_Padding = RectOffset{6, 6, 3, 3};
        style.m_Overflow = RectOffset{0, 1, 0, 1};
        style.m_Font = 77;
        style.m_FontSize = 14;
        style.m_FontStyle = 1;
        style.m_Alignment = 4;
        style.m_WordWrap = true;
        style.m_RichText = false;
        style.m_TextClipping = 1;
        style.m_ImagePosition = 2;
        style.m_ContentOffset = Vector2f(1.5f, -2.0f);
        style.m_FixedWidth = 80.0f;
        style.m_FixedHeight = 24.0f;
        style.m_StretchWidth = false;
        style.m_StretchHeight = true;
    }
}
