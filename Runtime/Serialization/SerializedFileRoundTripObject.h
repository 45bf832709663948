// Test-only header: the small object class with mixed fields that the serialized file round trips,
// sweeps and fuzz target read, and an older layout of it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

// An id no engine class uses: the file's type entry gets a placeholder record.
inline constexpr int32_t kRoundTripPersistentTypeID = 9001;
inline constexpr const char kRoundTripClassName[] = "RoundTripThing";

// The size is not set here because RoundTripObject is still incomplete; its constructor fills it
// in.
inline TypeRecord g_RoundTripType = [] {
    TypeRecord record;
    record.className = kRoundTripClassName;
    record.persistentTypeID = kRoundTripPersistentTypeID;
    return record;
}();

class RoundTripObject : public Object
{
public:
    explicit RoundTripObject(MemLabel label) : Object(label), m_Name(kMemString), m_Values(kMemTempAlloc)
    {
        g_RoundTripType.size = int32_t(sizeof(RoundTripObject));
    }

    const TypeRecord* GetType() const override { return &g_RoundTripType; }
    // ReadObject calls this only on its type-tree path, just before the transfer, so the count
    // shows which path a read took.
    void Reset() override { ++m_ResetCount; }

    // A virtual function cannot be a template, so each transfer type needs its own override to
    // reach the shared Transfer below.
    void VirtualTransfer(StreamWriteTransfer& transfer) override { Transfer(transfer); }
    void VirtualTransfer(StreamReadTransfer& transfer) override { Transfer(transfer); }
    void VirtualTransfer(PPtrRemapTransfer& transfer) override { Transfer(transfer); }
    void VirtualTransfer(TypeTreeBuildTransfer& transfer) override { Transfer(transfer); }
    void VirtualTransfer(TypeTreeReadTransfer& transfer) override { Transfer(transfer); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the stored layout: a stream read takes the bytes in exactly
        // this sequence, so the base fields come first and both Align calls must keep their
        // places.
        Object::Transfer(transfer);
        m_LastFlags = transfer.GetFlags();
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Align();
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Wide, "m_Wide");
        transfer.Transfer(m_Flags, "m_Flags");
        transfer.Align();
        transfer.Transfer(m_Ratio, "m_Ratio");
    }

    // Distinct values per seed, with every byte of the wide fields in use.
    void Fill(int seed)
    {
        m_Count = 1000 * seed + 7;
        m_Scale = 0.25f * float(seed);
        m_Enabled = (seed & 1) != 0;
        m_Layer = uint8_t(200 + seed);
        EngineString name(kMemString);
        name.Assign(seed == 1 ? "first" : "the second object's name");
        m_Name = name;
        m_Values.clear();
        // Seed 1 gives 0, -1000003, -2000006; seed 2 gives six values down to -10000030. The
        // product is computed in int and fits for seeds 1 to 26.
        for (int i = 0; i < seed * 3; ++i)
            m_Values.push_back(int32_t(-i * 1000003 * seed));
        // Seed 2 gives 0x020406080A0C0E10: the bytes all differ, so a wrong byte order changes the
        // value.
        m_Wide = int64_t(0x0102030405060708ll) * seed;
        m_Flags = uint16_t(0xBEE0 + seed);
        m_Ratio = 1.0 / (3.0 * seed);
    }

    // Compares the transferred fields only; m_ResetCount and m_LastFlags depend on how the object
    // was read. Floating-point fields must match exactly, since a round trip should not alter
    // them.
    bool SameFields(const RoundTripObject& other) const
    {
        if (m_Values.size() != other.m_Values.size())
            return false;
        for (size_t i = 0; i < m_Values.size(); ++i)
        {
            if (m_Values[i] != other.m_Values[i])
                return false;
        }
        return m_Count == other.m_Count && m_Scale == other.m_Scale && m_Enabled == other.m_Enabled && m_Layer == other.m_Layer
            && m_Name == other.m_Name && m_Wide == other.m_Wide && m_Flags == other.m_Flags && m_Ratio == other.m_Ratio;
    }

    int32_t m_Count = 0;
    float m_Scale = 0;
    bool m_Enabled = false;
    uint8_t m_Layer = 0;
    EngineString m_Name;
    dynamic_array<int32_t> m_Values;
    int64_t m_Wide = 0;
    uint16_t m_Flags = 0;
    double m_Ratio = 0;
    int m_ResetCount = 0;
    // Overwritten by each transfer, so it holds the flags of the latest one.
    uint32_t m_LastFlags = 0;
};

// An older layout of the class: only two of its fields.
struct OlderRoundTripObject
{
    int32_t m_Count = 0;
    EngineString m_Name{kMemString};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Both names and types match those in RoundTripObject, but the name follows the count
        // directly, so the bytes line up with the newer layout only as far as m_Count.
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Name, "m_Name");
    }
};
