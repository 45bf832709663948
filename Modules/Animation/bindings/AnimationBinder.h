// The legacy curve binder: connects the curves of legacy clips, named by path, class and
// attribute (CurveID), to the transforms, active flags, material properties and fields under an
// animated game object, and numbers the distinct animated properties of a component (CurveIDSet).
// Anything it does not recognise by name goes to the binding cache.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/AnimationBinding.h"

#include <cstdint>
#include <map>

class Object;
class Transform;
class TypeTree;

// One animated property of a legacy clip. The strings belong to the clip's curve.
struct CurveID
{
    const char* path = "";
    const TypeRecord* type = nullptr;
    const char* attribute = "";
    Object* script = nullptr;
    uint32_t hash = 0;

    // XXH32 of path and attribute with the engine seed, XORed with 4; 0 and 1 become 2, because
    // 0 means "not computed".
    void ComputeTransformHash();
};

// The record a bound legacy curve is written through.
struct AnimationBoundCurve
{
    BoundCurve curve;
    int32_t targetInstanceID;
    uint32_t stateMask;
};

// Open addressing, triangular probing; every distinct key gets the next index.
class CurveIDSet
{
public:
    explicit CurveIDSet(MemLabel label = kMemHashMap);
    ~CurveIDSet();
    CurveIDSet(const CurveIDSet&) = delete;
    CurveIDSet& operator=(const CurveIDSet&) = delete;

    // The key's index, inserting it with the next one when new. The key's hash must be set.
    int32_t FindOrInsert(const CurveID& key);
    // -1 when absent.
    int32_t Find(const CurveID& key) const;
    // 2048 slots when the set is smaller.
    void ReserveInitial();
    uint32_t GetCount() const { return m_Count; }
    uint32_t GetSlotCount() const { return m_Mask == 0 ? 0 : m_Mask / 4 + 1; }

    struct Slot
    {
        uint32_t tag;
        CurveID key;
        int32_t value;
    };
    template<class Visit>
    void ForEach(Visit visit) const
    {
        for (uint32_t i = 0; i < GetSlotCount(); ++i)
            if (m_Slots[i].tag <= 0xFFFFFFFDu)
                visit(m_Slots[i].key, m_Slots[i].value);
    }

private:
    void Rebuild(uint32_t mask);
    Slot* Probe(const CurveID& key, Slot** firstDeleted) const;

    Slot* m_Slots;
    uint32_t m_Mask;
    uint32_t m_Count;
    uint32_t m_Free;
    MemLabel m_Label;
};

class AnimationBinder
{
public:
    AnimationBinder();
    ~AnimationBinder();

    // Transform attributes, materials ("[N]." index prefix, ".r/.x", "_ST" components), the active
    // flag, then any plain field of the class's type tree.
    bool BindProperty(const TypeRecord* type, Object& target, const char* attribute, void*& address, uint32_t& bindType);
    // One key below the root; false leaves the record unbound.
    bool BindCurve(const CurveID& key, AnimationBoundCurve& out, Transform& root);
    // Every key of the set at its index; the affected transforms are the highest written
    // transform of each branch, depth first.
    void BindCurves(const CurveIDSet& set, Transform& root, dynamic_array<AnimationBoundCurve>& out, dynamic_array<Transform*>& affected);

private:
    bool BindGeneric(const CurveID& key, Transform& target, AnimationBoundCurve& out);
    std::map<const TypeRecord*, TypeTree*> m_Trees;
};

AnimationBinder* GetAnimationBinder();

// Packing of the material bind word: bits 0-4 the kind, 5-28 the property id, 29-31 the component.
uint32_t PackMaterialBindType(uint32_t kind, int32_t propertyID, uint32_t component);
// Writes one blended float through a record (material kinds included); false when nothing could
// be written.
bool SetBoundCurveFloatValue(const AnimationBoundCurve& record, float value);
// After writes into fields in place (float, bool, int, enum): tells the target it changed.
void NotifyBoundCurveWritten(const AnimationBoundCurve& record);
bool IsWrittenInPlace(uint32_t bindType);
