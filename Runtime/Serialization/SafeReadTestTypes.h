// Test-only serialized classes and helpers of the converting-read tests, the seed generator of
// the safe-read fuzzer and its benchmark: a current layout and an older one of the same class.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>

namespace SafeReadTest
{
    // A nested value type that aligns after its run of bytes.
    struct Inner
    {
        float x = 0;
        float y = 0;
        bool flag = false;

        static const char* GetTypeString() { return "Inner"; }

        // Writers, tree builder and reader run this same method, so the order of the calls is the
        // stored layout. Moving a line changes both the tree and the bytes.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(flag, "flag");
            transfer.Align();
        }
    };

    // The older form of Inner: y and x swapped, a field since removed.
    struct InnerOld
    {
        float y = 0;
        int32_t removed = 0;
        float x = 0;
        bool flag = false;

        // The same type name as Inner: to the reader this is another layout of one type, not
        // another type.
        static const char* GetTypeString() { return "Inner"; }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(y, "y");
            // Sits between y and x, so a reader that went by position instead of by name would put
            // a wrong value in one of them.
            transfer.Transfer(removed, "removed");
            transfer.Transfer(x, "x");
            transfer.Transfer(flag, "flag");
            transfer.Align();
        }
    };

    // The current layout: every kind of field the readers handle.
    struct Mixed
    {
        int32_t count = 0;
        float speed = 0;
        EngineString name;
        dynamic_array<float> weights;
        Inner inner;
        bool enabled = false;
        int16_t small = 0;
        uint8_t tiny = 0;
        dynamic_array<EngineString> tags;
        dynamic_array<Inner> points;
        int64_t big = 0;
        double precise = 0;
        float colorFilter = 0;
        // A default other than zero, so that a field which older data leaves untouched can be told
        // from one that was cleared.
        int32_t addedLater = 42;

        static const char* GetTypeString() { return "SafeReadMixed"; }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // MixedOld sets no version, so the two layouts differ in version as well as in fields.
            transfer.SetVersion(2);
            transfer.Transfer(count, "m_Count");
            transfer.Transfer(speed, "m_Speed");
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(weights, "m_Weights");
            transfer.Transfer(inner, "m_Inner");
            transfer.Transfer(enabled, "m_Enabled");
            // Aligns after a single bool, while MixedOld packs m_Enabled, m_Small and m_Tiny into
            // three bytes and aligns once after them.
            transfer.Align();
            transfer.Transfer(small, "m_Small");
            transfer.Transfer(tiny, "m_Tiny");
            transfer.Align();
            transfer.Transfer(tags, "m_Tags");
            transfer.Transfer(points, "m_Points");
            transfer.Transfer(big, "m_Big");
            transfer.Transfer(precise, "m_Precise");
            transfer.Transfer(colorFilter, "m_ColorFilter");
            transfer.Transfer(addedLater, "m_AddedLater");
        }
    };

    // The older layout of Mixed: other order, other types, an old field name, a field since
    // removed, and no m_AddedLater.
    struct MixedOld
    {
        // Read into Mixed, the changed types need these converters: int to float for speed and
        // weights, bool to SInt16 for small, int to SInt64 for big, float to double for precise,
        // and UInt16 to int for count. RegisterSafeReadConversions must have run first.
        int32_t speed = 0;
        float colorFilter = 0;
        int32_t removed = 0;
        EngineString name;
        dynamic_array<int32_t> weights;
        InnerOld inner;
        bool enabled = false;
        bool small = false;
        uint8_t tiny = 0;
        dynamic_array<EngineString> tags;
        dynamic_array<InnerOld> points;
        int32_t big = 0;
        float precise = 0;
        uint16_t count = 0;

        // Must equal the name in Mixed, under which the rename of m_Color is registered.
        static const char* GetTypeString() { return "SafeReadMixed"; }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(speed, "m_Speed");
            transfer.Transfer(colorFilter, "m_Color");
            transfer.Transfer(removed, "m_Removed");
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(weights, "m_Weights");
            transfer.Transfer(inner, "m_Inner");
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Transfer(small, "m_Small");
            transfer.Transfer(tiny, "m_Tiny");
            transfer.Align();
            transfer.Transfer(tags, "m_Tags");
            transfer.Transfer(points, "m_Points");
            transfer.Transfer(big, "m_Big");
            transfer.Transfer(precise, "m_Precise");
            // Stored last although Mixed asks for it first, so the reader has to go back for the
            // other fields and does not finish at the end of the data.
            transfer.Transfer(count, "m_Count");
        }
    };

    // Takes the class's type name, the old field name and the new one. It must run before older
    // data is read, or m_Color finds no counterpart in Mixed.
    inline void RegisterMixedRenames()
    {
        RegisterFieldRename("SafeReadMixed", "m_Color", "m_ColorFilter");
    }

    // Writer comes first in the template list so that callers name the byte order and T is
    // deduced. The data is taken by non-const reference because the same Transfer methods also
    // read into it.
    template<class Writer, class T>
    void WriteStream(T& data, dynamic_array<uint8_t>& bytes)
    {
        bytes.clear();
        MemoryCacheWriter cache(&bytes);
        Writer writer;
        writer.GetCachedWriter().Init(cache);
        writer.Transfer(data, "Base");
        // The writer works through a cache, so bytes is to be used after this call and not before.
        writer.GetCachedWriter().CompleteWriting();
    }

    // Replaces what the tree held with the layout of T, described by running T's own Transfer
    // through the builder.
    template<class T>
    void BuildTree(T& data, TypeTree& tree)
    {
        tree.Reset();
        TypeTreeBuildTransfer builder(tree, 0, &data, int32_t(sizeof(T)));
        builder.Transfer(data, "Base");
    }

    // Reads data through a stored tree; returns the position the reader reached. The object
    // takes the first objectSize bytes (all of them by default).
    template<class T>
    uint32_t SafeRead(T& data, TypeTreeIterator storedRoot, dynamic_array<uint8_t>& bytes, uint32_t flags, const FieldRenameRegistry* renameMap = nullptr, size_t objectSize = ~size_t(0))
    {
        // The default is the largest size_t, which this cuts to the whole buffer. A smaller value
        // makes the object end before the buffer does.
        if (objectSize > bytes.size())
            objectSize = bytes.size();
        MemoryCacheReader cache(&bytes);
        TypeTreeReadTransfer transfer;
        transfer.SetRenameMap(renameMap);
        CachedStreamReader& reader = transfer.SetupReadTransfer(storedRoot, 0, int64_t(objectSize), flags, kMemDefault);
        // The reader returned by the setup has no data until Init ties it to the cache, so this
        // must come before TransferRoot.
        reader.Init(cache, 0, uint32_t(objectSize));
        transfer.TransferRoot(data);
        return reader.End();
    }

    // Appends to the arrays, so it expects a fresh object. The removed fields get values of their
    // own, so that bytes taken from them by mistake show up.
    inline void FillMixedOld(MixedOld& old)
    {
        old.speed = -7;
        old.colorFilter = 0.25f;
        old.removed = 99;
        old.name = "abc";
        old.weights.push_back(1);
        old.weights.push_back(-2);
        old.weights.push_back(3);
        old.inner.y = 2.5f;
        old.inner.removed = 5;
        old.inner.x = 1.5f;
        old.inner.flag = true;
        old.enabled = true;
        old.small = true;
        old.tiny = 200;
        old.tags.push_back(EngineString("first"));
        // An empty string between two others checks that the elements after it are still found.
        old.tags.push_back(EngineString(""));
        old.tags.push_back(EngineString("third!"));
        for (int i = 0; i < 3; ++i)
        {
            InnerOld point;
            point.x = float(i);
            // y differs from x from the second point on, so mixing up the two swapped fields is
            // noticed.
            point.y = float(10 * i);
            point.removed = i;
            point.flag = (i & 1) != 0;
            old.points.push_back(point);
        }
        // Negative, so it must be sign-extended when int is widened to SInt64.
        old.big = -123456;
        old.precise = 0.5f;
        // Above the int16_t maximum of 32767: it stays 65000 as an int if widened as unsigned, and
        // would become -536 if widened as signed.
        old.count = 65000;
    }

    // Like FillMixedOld, appends to the arrays and expects a fresh object.
    inline void FillMixed(Mixed& mixed)
    {
        mixed.count = -5;
        mixed.speed = 3.25f;
        mixed.name = "a longer name than the inline buffer holds";
        mixed.weights.push_back(0.5f);
        mixed.weights.push_back(-1.0f);
        mixed.inner.x = 4;
        mixed.inner.y = -4;
        mixed.inner.flag = true;
        mixed.enabled = true;
        // Outside the range of a signed byte, so both stored bytes matter.
        mixed.small = -300;
        mixed.tiny = 7;
        mixed.tags.push_back(EngineString("x"));
        mixed.tags.push_back(EngineString("yz"));
        for (int i = 0; i < 4; ++i)
        {
            Inner point;
            point.x = float(i) + 0.5f;
            point.y = float(-i);
            point.flag = (i & 1) == 0;
            mixed.points.push_back(point);
        }
        // Needs more than 32 bits: cut to an int it would be 0.
        mixed.big = int64_t(1) << 40;
        // Has no exact float, so a detour through float would change it.
        mixed.precise = 1.0 / 3.0;
        mixed.colorFilter = 0.75f;
        // Differs from the default of 42, so a read that skips the field is noticed.
        mixed.addedLater = 1234;
    }
}
