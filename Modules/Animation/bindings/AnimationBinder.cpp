// The legacy curve binder, its key set and the writes through bound legacy curves.
#include "Modules/Animation/bindings/AnimationBinder.h"

#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererMaterials.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Utilities/Hash32.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

namespace
{
// Turns the keys of legacy curves into records that floats can be written through. CurveIDSet
// gives each distinct key a dense index, and BindCurves uses that index as the key's place in the
// output array. BindCurve finds the transform by path and sends transform, game object and
// material keys to BindProperty, and the rest to the binding cache. The resulting bind word is
// decoded again by SetBoundCurveFloatValue, and NotifyBoundCurveWritten follows the writes. One
// binder, created at runtime initialisation and destroyed at cleanup, keeps the type trees it has
// generated.
AnimationBinder* s_AnimationBinder = nullptr;

// Live tags are hashes with the two low bits cleared, at most 0xFFFFFFFC, so they can't collide
// with these two markers. This is why a test for <= 0xFFFFFFFD finds the occupied slots.
constexpr uint32_t kEmptyTag = 0xFFFFFFFFu;
constexpr uint32_t kDeletedTag = 0xFFFFFFFEu;
constexpr uint32_t kTransformPersistentTypeID = 4;
// Set in a type tree offset that counts from the managed instance instead of the native object.
constexpr uint32_t kManagedOffsetFlag = 0x80000000u;
constexpr int32_t kLargestPropertyID = (1 << 24) - 1;

// The shared empty table of a new set: nothing to free, nothing found.
CurveIDSet::Slot s_EmptySlot = {kEmptyTag, {}, 0};

// Strings are compared by content, type and script by identity. The hash is compared too, so a key
// whose hash was not computed does not match its stored twin.
bool KeysEqual(const CurveID& a, const CurveID& b)
{
    return a.hash == b.hash && a.type == b.type && a.script == b.script && std::strcmp(a.path, b.path) == 0 && std::strcmp(a.attribute, b.attribute) == 0;
}

// The node at a dotted path below the root; null when absent.
TypeTreeIterator FindNodeByPath(const TypeTree& tree, const char* path)
{
    // An empty path never enters the loop and yields the root, which BindProperty then refuses.
    TypeTreeIterator node = tree.Root();
    const char* cursor = path;
    while (*cursor != '\0')
    {
        const char* dot = std::strchr(cursor, '.');
        const size_t length = dot != nullptr ? size_t(dot - cursor) : std::strlen(cursor);
        TypeTreeIterator found{nullptr, 0};
        for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
        {
            const char* name = TypeTreeFieldName(child);
            // The length test keeps a segment from matching a longer field name that merely begins
            // with it.
            if (std::strlen(name) == length && std::memcmp(name, cursor, length) == 0)
            {
                found = child;
                break;
            }
        }
        if (found.IsNull())
            return found;
        node = found;
        cursor += length;
        if (*cursor == '.')
            ++cursor;
    }
    return node;
}

// "[N]._Name.suffix" on a renderer's materials.
bool BindMaterialAttribute(const char* attribute, void*& address, uint32_t& bindType)
{
    uint32_t materialIndex = 0;
    const char* name = attribute;
    if (*name == '[')
    {
        const char* close = std::strchr(name, ']');
        // Requires at least one character between the brackets and a dot right after them;
        // "[2]._Color.g" passes and leaves name at "_Color.g".
        if (close == nullptr || close[1] != '.' || close == name + 1)
            return false;
        // 64 bits hold the largest accepted index times ten plus a digit, so the range check below
        // sees the true value before any wrap.
        uint64_t index = 0;
        for (const char* c = name + 1; c < close; ++c)
        {
            if (*c < '0' || *c > '9')
                return false;
            index = index * 10 + uint64_t(*c - '0');
            // An index that does not fit is no material of any renderer.
            if (index > 0x7FFFFFFFu)
                return false;
        }
        materialIndex = uint32_t(index);
        name = close + 2;
    }
    const char* dot = std::strchr(name, '.');
    std::string propertyName = dot != nullptr ? std::string(name, dot) : std::string(name);
    if (propertyName.empty())
        return false;
    const int32_t propertyID = PropertyNameToID(propertyName.c_str());
    // The packed word has 24 bits for the id: a larger one would spill into the component.
    if (propertyID < 0 || propertyID > kLargestPropertyID)
        return false;
    uint32_t kind = kBindMaterialFloat;
    uint32_t component = 0;
    if (dot != nullptr)
    {
        const char* suffix = dot + 1;
        const size_t end = std::strlen(attribute);
        // Scale and offset take their axis from the end of the attribute: "_MainTex.offset.y" has
        // a suffix starting with o and ends in y, giving component 3. Scale occupies components 0
        // and 1, offset 2 and 3.
        const char last = end > 0 ? attribute[end - 1] : '\0';
        switch (suffix[0])
        {
            case 'r':
                if (suffix[1] != '\0')
                    return false;
                kind = kBindMaterialColorComponent;
                component = 0;
                break;
            case 'x': kind = kBindMaterialColorComponent; component = 0; break;
            case 'g': case 'y': kind = kBindMaterialColorComponent; component = 1; break;
            case 'b': case 'z': kind = kBindMaterialColorComponent; component = 2; break;
            case 'a': case 'w': kind = kBindMaterialColorComponent; component = 3; break;
            case 's': kind = kBindMaterialScaleOffsetComponent; component = last == 'x' ? 0 : 1; break;
            case 'o': kind = kBindMaterialScaleOffsetComponent; component = last == 'x' ? 2 : 3; break;
            default: return false;
        }
    }
    // The address field carries the material index here, not a pointer, and must not be
    // dereferenced. SetBoundCurveFloatValue converts it back.
    address = reinterpret_cast<void*>(uintptr_t(materialIndex));
    bindType = PackMaterialBindType(kind, propertyID, component);
    return true;
}

// The same four names are listed in BindProperty; a new transform attribute has to be added in
// both places.
bool IsTransformAttribute(const char* attribute)
{
    return std::strcmp(attribute, "m_LocalPosition") == 0 || std::strcmp(attribute, "m_LocalRotation") == 0 || std::strcmp(attribute, "m_LocalScale") == 0
        || std::strcmp(attribute, "m_LocalEuler") == 0;
}

// Stops descending at the first flagged transform, because its subtree is covered by it. With A
// and its child B both flagged, only A is listed.
void CollectAffected(Transform& transform, const std::unordered_set<const Transform*>& flagged, dynamic_array<Transform*>& out)
{
    if (flagged.count(&transform) != 0)
    {
        out.push_back(&transform);
        return;
    }
    for (Transform* child : transform.GetChildren())
        if (child != nullptr)
            CollectAffected(*child, flagged, out);
}

// An existing binder is kept, so a repeated initialisation does not lose its cached trees.
void CreateAnimationBinder(void*)
{
    if (s_AnimationBinder == nullptr)
        s_AnimationBinder = KAVRI_NEW(AnimationBinder, kMemAnimation)();
}

void DestroyAnimationBinder(void*)
{
    if (s_AnimationBinder != nullptr)
        KAVRI_DELETE(s_AnimationBinder, kMemAnimation);
    s_AnimationBinder = nullptr;
}

// Constructing this global is what hooks the two functions into runtime start and shutdown.
RegisterRuntimeInitializeAndCleanup s_AnimationBinderRegistration(CreateAnimationBinder, DestroyAnimationBinder, 0);
}

// Type and script do not enter the hash, and XOR ignores which string is the path, so such keys
// collide and KeysEqual has to separate them. Equal strings cancel out: an empty path with an
// empty attribute gives 4. Call it again whenever either string changes.
void CurveID::ComputeTransformHash()
{
    const uint32_t value = ComputeHash32(path, std::strlen(path), kEngineHash32Seed) ^ ComputeHash32(attribute, std::strlen(attribute), kEngineHash32Seed)
        ^ kTransformPersistentTypeID;
    hash = value <= 1 ? 2 : value;
}

// Starting with no free slots makes the first insertion allocate, so the shared empty slot is
// never written and an unused set costs no memory.
CurveIDSet::CurveIDSet(MemLabel label) : m_Slots(&s_EmptySlot), m_Mask(0), m_Count(0), m_Free(0), m_Label(label) {}

CurveIDSet::~CurveIDSet()
{
    if (m_Slots != &s_EmptySlot)
        KAVRI_FREE(m_Label, m_Slots);
}

// Returns the matching slot, the empty slot that ends the search, or null after a full round
// without either. The mask is four times the highest slot index, so mask 252 means 64 slots and
// hash 0x106 starts at slot (0x106 & 252) / 4 = 1. The growing step then visits 2, 4, 7 and so on,
// which reaches every slot only while the slot count is a power of two.
CurveIDSet::Slot* CurveIDSet::Probe(const CurveID& key, Slot** firstDeleted) const
{
    const uint32_t tag = key.hash & ~3u;
    uint32_t index = (key.hash & m_Mask) / 4;
    const uint32_t slotMask = m_Mask / 4;
    for (uint32_t step = 1;; ++step)
    {
        Slot& slot = m_Slots[index];
        if (slot.tag == kEmptyTag)
            return &slot;
        // A deleted slot does not end the search, since the key may have been placed beyond it.
        // The first one is remembered for reuse.
        if (slot.tag == kDeletedTag)
        {
            if (firstDeleted != nullptr && *firstDeleted == nullptr)
                *firstDeleted = &slot;
        }
        else if (slot.tag == tag && KeysEqual(slot.key, key))
            return &slot;
        index = (index + step) & slotMask;
        if (step > slotMask + 1)
            return nullptr;
    }
}

// Moves the live entries into a new table of mask / 4 + 1 slots. Values are copied unchanged, so
// indices already handed out stay valid, while deleted markers are left behind.
void CurveIDSet::Rebuild(uint32_t mask)
{
    Slot* old = m_Slots;
    // Has to be read before m_Mask changes, as the slot count is derived from it.
    const uint32_t oldCount = GetSlotCount();
    const uint32_t slots = mask / 4 + 1;
    m_Slots = static_cast<Slot*>(KAVRI_MALLOC_ALIGNED(m_Label, slots * sizeof(Slot), alignof(Slot)));
    // The memory arrives uninitialised. Only the tag matters in an empty slot; key and value are
    // written on insertion.
    for (uint32_t i = 0; i < slots; ++i)
        m_Slots[i].tag = kEmptyTag;
    // Probe uses the new mask, so it must be in place before entries are moved.
    m_Mask = mask;
    for (uint32_t i = 0; i < oldCount && old != &s_EmptySlot; ++i)
        if (old[i].tag <= 0xFFFFFFFDu)
            *Probe(old[i].key, nullptr) = old[i];
    if (old != &s_EmptySlot)
        KAVRI_FREE(m_Label, old);
    // Filling stops at two thirds, which leaves empty slots to end searches. 64 slots allow 42
    // keys; growing to 128 with those 42 present leaves 85 - 42 = 43.
    m_Free = (2 * slots) / 3 - m_Count;
}

void CurveIDSet::ReserveInitial()
{
    // Mask 8188 is 2048 slots, so a table already that large is left alone. Existing keys survive
    // the rebuild.
    if (m_Slots == &s_EmptySlot || m_Mask <= 8187)
    {
        Rebuild(8188);
        // Two thirds of 2048 slots, rounded down, less the keys already present.
        m_Free = 1365 - m_Count;
    }
}

int32_t CurveIDSet::Find(const CurveID& key) const
{
    if (m_Slots == &s_EmptySlot)
        return -1;
    const Slot* slot = Probe(key, nullptr);
    return slot != nullptr && slot->tag != kEmptyTag ? slot->value : -1;
}

int32_t CurveIDSet::FindOrInsert(const CurveID& key)
{
    // Runs before the lookup, so with no free slots left even a key that is already present makes
    // the table grow. Mask 252 becomes 508, doubling 64 slots to 128.
    if (m_Free == 0)
        Rebuild(m_Slots == &s_EmptySlot ? 252 : m_Mask * 2 + 4);
    Slot* deleted = nullptr;
    Slot* slot = Probe(key, &deleted);
    if (slot != nullptr && slot->tag != kEmptyTag)
        return slot->value;
    // Reusing a deleted slot keeps search chains short and costs no free slot, because it was not
    // empty before.
    Slot* target = deleted != nullptr ? deleted : slot;
    if (deleted == nullptr)
        --m_Free;
    target->tag = key.hash & ~3u;
    // Copies the pointers, not the text, so the clip's strings must outlive the set.
    target->key = key;
    // The old count becomes the index, giving 0, 1, 2 and so on in order of first insertion.
    target->value = int32_t(m_Count++);
    return target->value;
}

// The masks keep an oversized part from spilling into its neighbours. Property 10 with component 3
// gives 0x140 | 0x60000000 plus the kind. SetBoundCurveFloatValue unpacks with the same shifts, so
// both change together.
uint32_t PackMaterialBindType(uint32_t kind, int32_t propertyID, uint32_t component)
{
    return (kind & 31u) | (uint32_t(propertyID) & 0xFFFFFFu) << 5 | (component & 7u) << 29;
}

// Null before runtime initialisation and after cleanup.
AnimationBinder* GetAnimationBinder()
{
    return s_AnimationBinder;
}

AnimationBinder::AnimationBinder() = default;

// The map owns its trees, which were allocated under the same label.
AnimationBinder::~AnimationBinder()
{
    for (auto& entry : m_Trees)
        KAVRI_DELETE(entry.second, kMemTypeTree);
}

// Tries the names with special handling first, then looks the attribute up as a field path in the
// type tree. A transform or game object attribute that isn't special also reaches the tree, while
// a material one does not. On false both outputs stay reset to null and kUnbound.
bool AnimationBinder::BindProperty(const TypeRecord* type, Object& target, const char* attribute, void*& address, uint32_t& bindType)
{
    bindType = kUnbound;
    address = nullptr;
    if (type == &kTypeRecordTransform)
    {
        // The order must follow the bind constants counting up from kBindTransformPosition;
        // m_LocalScale at index 2 yields that constant plus 2.
        static const char* const kAttributes[] = {"m_LocalPosition", "m_LocalRotation", "m_LocalScale", "m_LocalEuler"};
        for (uint32_t i = 0; i < 4; ++i)
            if (std::strcmp(attribute, kAttributes[i]) == 0)
            {
                bindType = kBindTransformPosition + i;
                return true;
            }
    }
    else if (type == &kTypeRecordMaterial)
        return BindMaterialAttribute(attribute, address, bindType);
    else if (type == &kTypeRecordGameObject && std::strcmp(attribute, "m_IsActive") == 0)
    {
        bindType = kBindGameObjectActive;
        return true;
    }

    const bool script = target.IsDerivedFrom(&kTypeRecordMonoBehaviour);
    TypeTree* tree = nullptr;
    // Declared out here because the node found below points into the tree, which must live until
    // the binding is complete. Script trees are built for each call and not cached.
    TypeTree scriptTree(kMemTypeTree);
    if (script)
    {
        GenerateTypeTree(target, scriptTree, 0);
        tree = &scriptTree;
    }
    else
    {
        // Cached by the target's own class: offsets of one derived class do not hold in another.
        TypeTree*& cached = m_Trees[target.GetType()];
        if (cached == nullptr)
        {
            cached = KAVRI_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            GenerateTypeTree(target, *cached, 0);
        }
        tree = cached;
    }
    const TypeTreeIterator node = FindNodeByPath(*tree, attribute);
    // Position 0 is the root, reached by an empty attribute, and is not a field.
    if (node.IsNull() || node.position == 0)
        return false;
    const int32_t offset = TypeTreeByteOffset(node);
    // Must come before the managed flag test below, since -1 has the top bit set too and would
    // pass for a managed offset.
    if (offset == -1)
        return false;
    uint32_t kind = ClassifyTypeTreeNode(node);
    // Not a plain value; of the remaining types only these two references can be bound.
    if (kind == 0)
    {
        const char* typeName = TypeTreeTypeName(node);
        if (std::strcmp(typeName, "PPtr<Material>") == 0)
            kind = kBindMaterialReference;
        else if (std::strcmp(typeName, "PPtr<Sprite>") == 0)
            kind = kBindSpriteReference;
        else
            return false;
    }
    if ((uint32_t(offset) & kManagedOffsetFlag) != 0)
    {
        void* instance = target.GetManagedWrapper().HasHandle() ? target.GetManagedWrapper().GetTarget() : nullptr;
        if (instance == nullptr)
            return false;
        // Clearing the flag leaves the byte distance: 0x80000018 is 24 bytes into the instance.
        address = static_cast<uint8_t*>(instance) + (uint32_t(offset) & ~kManagedOffsetFlag);
    }
    else
        address = reinterpret_cast<uint8_t*>(&target) + offset;
    bindType = kind;
    return true;
}

// Passes the key to the binding cache, with 0 standing for no script. The record is changed only
// on success, and BindCurve fills in the instance id.
bool AnimationBinder::BindGeneric(const CurveID& key, Transform& target, AnimationBoundCurve& out)
{
    BindingCache* cache = GetBindingCache();
    if (cache == nullptr)
        return false;
    GenericBinding binding{};
    cache->GenerateBinding(key.path, key.type, key.script != nullptr ? key.script->GetInstanceID() : 0, key.attribute, false, binding);
    BoundCurve bound{};
    if (cache->BindCurve(binding, target, bound) == nullptr || bound.bindType == kUnbound)
        return false;
    out.curve = bound;
    return true;
}

bool AnimationBinder::BindCurve(const CurveID& key, AnimationBoundCurve& out, Transform& root)
{
    // Reset first, so each early return leaves the curve unbound.
    out.curve = BoundCurve{};
    Transform* transform = key.path[0] != '\0' ? Transform::FindRelativeAny(&root, key.path) : &root;
    if (transform == nullptr)
        return false;
    GameObject* gameObject = transform->GetGameObjectPtr();
    Object* target = nullptr;
    void* address = nullptr;
    uint32_t bindType = kUnbound;
    if (key.type == &kTypeRecordGameObject)
        target = gameObject;
    else if (key.type == &kTypeRecordTransform)
        target = transform;
    else if (key.type == &kTypeRecordMaterial)
    {
        // Material keys target the renderer; the material itself is looked up by index at each
        // write.
        target = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordRenderer) : nullptr;
        if (target == nullptr)
            return false;
    }
    else
    {
        if (!BindGeneric(key, *transform, out))
            return false;
        out.targetInstanceID = out.curve.targetObject != nullptr ? out.curve.targetObject->GetInstanceID() : 0;
        return true;
    }
    if (target == nullptr || !BindProperty(key.type, *target, key.attribute, address, bindType))
        return false;
    out.curve = BoundCurve{address, bindType, nullptr, target};
    out.targetInstanceID = target->GetInstanceID();
    return true;
}

void AnimationBinder::BindCurves(const CurveIDSet& set, Transform& root, dynamic_array<AnimationBoundCurve>& out, dynamic_array<Transform*>& affected)
{
    out.resize_initialized(set.GetCount(), AnimationBoundCurve{});
    // Clears every record, including elements that were already in the caller's array.
    for (AnimationBoundCurve& record : out)
        record = AnimationBoundCurve{};
    affected.clear();
    std::unordered_set<const Transform*> flagged;
    bool anyFlagged = false;
    // The set is visited in slot order, so results are placed by index and not appended.
    set.ForEach([&](const CurveID& key, int32_t index) {
        AnimationBoundCurve& record = out[size_t(index)];
        if (key.type == &kTypeRecordAnimator || !BindCurve(key, record, root))
        {
            // A key that can't be bound, or belongs to an animator, keeps an empty record so that
            // later indices don't shift.
            record = AnimationBoundCurve{};
            return;
        }
        if (key.type != nullptr && key.type->IsDerivedFrom(&kTypeRecordTransform) && (anyFlagged || IsTransformAttribute(key.attribute)))
        {
            flagged.insert(static_cast<Transform*>(record.curve.targetObject));
            anyFlagged = true;
        }
    });
    // Runs after all keys are bound, because a parent may be flagged later than its child.
    CollectAffected(root, flagged, affected);
}

bool IsWrittenInPlace(uint32_t bindType)
{
    return bindType == kBindFloat || bindType == kBindBool || bindType == kBindInt || bindType == kBindEnum;
}

// Custom bindings and kinds below the material ones go to the general writer. For material kinds
// the renderer, slot and material are resolved anew on each call.
bool SetBoundCurveFloatValue(const AnimationBoundCurve& record, float value)
{
    // Only the low five bits are the kind; a material word also carries the property and component
    // above them.
    const uint32_t kind = record.curve.bindType & 31u;
    if (record.curve.customBinding != nullptr || record.curve.bindType < kBindMaterialFloat)
    {
        SetBoundCurveFloat(record.curve, value);
        return true;
    }
    if (kind < kBindMaterialFloat || kind > kBindMaterialScaleOffsetComponent || record.curve.targetObject == nullptr
        || !record.curve.targetObject->IsDerivedFrom(&kTypeRecordRenderer))
        return false;
    Renderer& renderer = *static_cast<Renderer*>(record.curve.targetObject);
    const uintptr_t slot = reinterpret_cast<uintptr_t>(record.curve.targetAddress);
    // Binding does not check the index against the renderer, and the count can change later, so it
    // is checked at each write.
    if (slot >= uintptr_t(renderer.GetMaterialCount()))
        return false;
    Material* material = GetInstantiatedMaterial(renderer, int(slot));
    if (material == nullptr)
        return false;
    const int32_t propertyID = int32_t((record.curve.bindType >> 5) & 0xFFFFFFu);
    // No mask is needed, as only three bits remain after the shift.
    const int component = int(record.curve.bindType >> 29);
    if (kind == kBindMaterialFloat)
        material->SetFloat(propertyID, value);
    else if (kind == kBindMaterialColorComponent)
    {
        float vector[4];
        // Reads the whole vector first so that the other three components keep their values;
        // curves for r, g, b and a each replace just their own.
        material->GetVector(propertyID, vector);
        vector[component & 3] = value;
        material->SetVector(propertyID, vector);
    }
    else
        material->SetTextureScaleOffsetComponent(propertyID, component, value);
    return true;
}

void NotifyBoundCurveWritten(const AnimationBoundCurve& record)
{
    // Values that go through a custom binding or a material setter are left out, as are records
    // without a target.
    if (IsWrittenInPlace(record.curve.bindType) && record.curve.customBinding == nullptr && record.curve.targetObject != nullptr)
        CallOnLoaded(*record.curve.targetObject, kAnimationBindingAwake);
}
