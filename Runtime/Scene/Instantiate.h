// Instantiation: independent copies of objects and whole transform hierarchies, with references
// between cloned objects redirected to the clones, placed, named and awoken together.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Object;
class Transform;
struct Vector3f;
struct Quaternionf;

inline constexpr const char kInstantiateUnderDestroyedParentMessage[] = "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.";

struct CloneMapPair
{
    int32_t source;
    int32_t clone;
};

// Source id -> clone id, sorted by source id once every clone exists.
class CloneMap
{
public:
    static constexpr size_t kInitialCapacity = 64;

    CloneMap();

    void Reserve(size_t count) { m_Pairs.reserve(count); }
    void Append(int32_t source, int32_t clone) { m_Pairs.push_back(CloneMapPair{source, clone}); }
    void Sort();
    // The clone of a source id, or 0 when the id is not a source.
    int32_t FindClone(int32_t source) const;

    size_t size() const { return m_Pairs.size(); }
    size_t capacity() const { return m_Pairs.capacity(); }
    const CloneMapPair& operator[](size_t index) const { return m_Pairs[index]; }
    void Clear() { m_Pairs.clear_dealloc(); }

private:
    dynamic_array<CloneMapPair> m_Pairs;
};

// A clone of a script component is handed its source's script before any data is read, so that
// the read knows the script's fields. Installed by the scripting runtime.
typedef void (*CloneScriptProvider)(Object& source, Object& clone);
void SetCloneScriptProvider(CloneScriptProvider function);

// The public operations (main thread; the source must exist).
Object* CloneObject(Object& source);
Object* CloneObjectWithParent(Object& source, Transform& parent, bool instantiateInWorldSpace);
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation);
// Placed and positioned, not yet awoken: the caller wakes the clones with AwakeClones and the map.
Object* InstantiateObjectInto(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation, CloneMap& map);

// Building blocks.
Object* CloneObjectCore(Object& source, Transform* parent, CloneMap& map);
void ProduceClones(Object& source, Transform* parent, CloneMap& map);
// Returns the clone of the root.
Transform* CloneTransformHierarchy(Transform& root, Transform* parent, CloneMap& map);
void AwakeClones(Object*& result, CloneMap& map);
void CopyWorldPose(Object& source, Object& clone);
// A game object's transform, a component's game object's transform, otherwise null.
Transform* GetTransformOfObject(Object& object);
