// The module's hand-written internal calls: the global 2D casts, overlaps, 3D-ray intersections
// and contact lists of Physics2D, the instance-id lookups, the casts and overlaps of Rigidbody2D
// and Collider2D, the points and paths of the edge, polygon and composite colliders and the
// contacts of a Collision2D. Each checks its arguments, finds the native object and writes its
// results through the runtime's array calls (references through the store barrier).
#include "Modules/Physics2D/Bindings/Physics2DBindings.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DQuery.h"
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The managed arrays these calls write have the native records' element sizes.
static_assert(sizeof(Vector2f) == 8, "the managed point");
#if KAVRI_I386_LAYOUT
// The casts write these records straight into script arrays, and the array calls step by this same
// size, so any drift here would shift each element after the first. The size is only pinned for
// the 32-bit layout because the record ends in a pointer, whose width changes with the platform.
static_assert(sizeof(RaycastHit2D) == 36, "the managed RaycastHit2D");
// The contact queries of the manager fill the script's array in place through ContactStorage, so a
// field added on one side only would misplace the records that follow.
static_assert(sizeof(ContactPoint2D) == 56, "the managed ContactPoint2D");
#endif

namespace
{
    // Read in place through the pointer the script passes, so the two fields must keep the order
    // and packing of the managed ray: origin first, then direction.
    struct ManagedRay
    {
        Vector3f origin;
        Vector3f direction;
    };

    // May be null, so the calls below test it before use and then answer as if nothing was found:
    // 0, a null object or an empty array.
    PhysicsQuery2D* Query() { return GetPhysicsQuery2D(); }

    // Gives null in three cases: a null reference, a wrapper whose native object is gone, and a
    // native object of another class. The class test comes before the cast because static_cast
    // checks nothing at run time.
    template<class T>
    T* NativeOf(MonoObject* managed)
    {
        Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
        return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }

    // "this" or a named object whose native object is gone raises.
    template<class T>
    T& RequireNative(MonoObject* managed)
    {
        T* native = NativeOf<T>(managed);
        // The reference is formed from the pointer right after this, so the code relies on the
        // raise not returning. An object of the wrong class raises the same exception as a missing
        // one, since NativeOf reports both as null.
        if (native == nullptr)
            RaiseNullObjectException(managed);
        return *native;
    }

    // The counterpart of NativeOf for ids. It never raises: an unknown id or an id of another
    // class simply becomes null, and the callers pass that on.
    template<class T>
    T* ObjectOfID(int32_t instanceID)
    {
        // Id 0 means no object here and skips the map lookup.
        Object* object = instanceID != 0 ? FindObjectByInstanceID(instanceID) : nullptr;
        return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }

    // --- Result conversion ---

    void ConvertHitCollider(RaycastHit2D& hit)
    {
        // The record's last word changes meaning: the native collider becomes its managed object.
        Collider2D* collider = hit.collider;
        // The slot is cleared before the wrapper is fetched. A hit without a collider therefore
        // ends up as a null reference, and this slot does not hold a native address while the
        // wrapper is being created. Converting the same record twice would read a managed
        // reference as a native collider, so each record must pass through here exactly once.
        hit.collider = nullptr;
        if (collider != nullptr)
            StoreManagedReference(reinterpret_cast<uint8_t*>(&hit.collider), GetOrCreateScriptingWrapper(collider));
    }

    // Returns null when the module's scripting classes are not set up, which ManagedHitArray then
    // hands back to the script in place of an array.
    void* NewHitArray(uint32_t count)
    {
        Physics2DScriptingClasses* classes = GetPhysics2DScriptingClasses();
        if (classes == nullptr || classes->raycastHit2DClass == nullptr)
            return nullptr;
        // The element size given here must be the one used later to address the elements, or the
        // copies in ManagedHitArray would land between records.
        return NewManagedArray(reinterpret_cast<ScriptingClass*>(classes->raycastHit2DClass), int(sizeof(RaycastHit2D)), count);
    }

    // Turns a native hit list into a new managed array of exactly that length. No hits, or no
    // query object, gives an empty array and not null; null comes back only when the array itself
    // could not be made.
    void* ManagedHitArray(const dynamic_array<RaycastHit2D>& hits)
    {
        void* array = NewHitArray(uint32_t(hits.size()));
        if (array == nullptr)
            return nullptr;
        for (uint32_t i = 0; i < hits.size(); ++i)
        {
            // The record is copied whole first and its collider converted in the managed copy,
            // because the reference must be stored through the barrier at its final address.
            // Converting the native copy and then copying the bytes would bypass the barrier.
            RaycastHit2D* element = static_cast<RaycastHit2D*>(GetManagedArrayElementAddress(array, i, int(sizeof(RaycastHit2D))));
            std::memcpy(static_cast<void*>(element), &hits[i], sizeof(RaycastHit2D));
            ConvertHitCollider(*element);
        }
        return array;
    }

    // Unlike the hit arrays, the elements are plain references, so each slot is one pointer wide
    // and is filled through the store barrier; a block copy would put native addresses into
    // managed memory.
    void* ManagedColliderArray(const Collider2D* const* colliders, uint32_t count)
    {
        MonoClass* klass = GetManagedClassForEngineType(&kTypeRecordCollider2D);
        if (klass == nullptr)
            return nullptr;
        void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(klass), int(sizeof(void*)), count);
        if (array == nullptr)
            return nullptr;
        for (uint32_t i = 0; i < count; ++i)
            StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, i, int(sizeof(void*)))),
                GetOrCreateScriptingWrapper(const_cast<Collider2D*>(colliders[i])));
        return array;
    }

    // The first min(found, length) colliders stored into the script's array.
    int32_t StoreColliders(const dynamic_array<Collider2D*>& found, void* results)
    {
        // With 5 colliders found and an array of 3, the first 3 are stored and 3 is returned; with
        // 2 found and an array of 8, 2 are stored and the other 6 slots keep their old contents.
        // Scripts must therefore read only as many slots as the returned count.
        const uint32_t count = std::min<uint32_t>(uint32_t(found.size()), GetManagedArrayLength(results));
        for (uint32_t i = 0; i < count; ++i)
            StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(results, i, int(sizeof(void*)))),
                GetOrCreateScriptingWrapper(found[i]));
        return int32_t(count);
    }

    // Address of the first record of a script's array, or null when the array is empty and has no
    // element 0 to address. Callers treat null as "no room" and return 0 without running the
    // query.
    RaycastHit2D* HitStorage(void* results)
    {
        return GetManagedArrayLength(results) == 0 ? nullptr
                                                   : static_cast<RaycastHit2D*>(GetManagedArrayElementAddress(results, 0, int(sizeof(RaycastHit2D))));
    }

    // Second half of the NonAlloc casts: the query has already written native records into the
    // script's array, and this replaces the collider in each of the first count records. The count
    // must be the one the query returned, as records past it were not written by the query and may
    // already hold managed references from an earlier call.
    int32_t ConvertHits(RaycastHit2D* hits, int count)
    {
        for (int i = 0; i < count; ++i)
            ConvertHitCollider(hits[i]);
        return count;
    }

    // The single cast form: the caller's record is written only when a hit was found.
    void StoreSingleHit(int found, const RaycastHit2D& hit, RaycastHit2D* out)
    {
        // The queries behind the single form get room for one record, so 1 is the only count that
        // means a hit. A missing query object arrives here as 0.
        if (found != 1)
            return;
        std::memcpy(static_cast<void*>(out), &hit, sizeof(RaycastHit2D));
        ConvertHitCollider(*out);
    }

    // --- Casts of Physics2D ---

    void Linecast(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter, RaycastHit2D* out)
    {
        RaycastHit2D hit;
        // The query writes to a local record, not to the script's, so a miss leaves the script's
        // record as it was.
        const int found = Query() != nullptr ? Query()->Linecast2D(*start, *end, *filter, nullptr, false, &hit, 1) : 0;
        StoreSingleHit(found, hit, out);
    }
    void* LinecastAll(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter)
    {
        // Temporary native list for the hits. The All form cannot size a managed array before the
        // query has run, so the hits are collected here and copied once their number is known.
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->LinecastAll2D(*start, *end, *filter, nullptr, false, hits);
        return ManagedHitArray(hits);
    }
    // Writes into the script's own array and allocates no result array. The query gets the array's
    // length as its limit, fills native records in place, and ConvertHits then fixes up the
    // collider of each record returned.
    int32_t LinecastNonAlloc(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter, void* results)
    {
        RaycastHit2D* storage = HitStorage(results);
        // The storage test comes first, so an empty array returns 0 whether or not there is a
        // query object.
        if (storage == nullptr || Query() == nullptr)
            return 0;
        return ConvertHits(storage, Query()->Linecast2D(*start, *end, *filter, nullptr, false, storage, int(GetManagedArrayLength(results))));
    }

    // Same single-hit pattern as Linecast, but with an origin, a direction and a distance in place
    // of two end points. The direction is passed on as given; nothing here normalises it or limits
    // the distance.
    void Raycast(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter, RaycastHit2D* out)
    {
        RaycastHit2D hit;
        const int found = Query() != nullptr ? Query()->Raycast2D(*origin, *direction, distance, *filter, nullptr, false, &hit, 1) : 0;
        StoreSingleHit(found, hit, out);
    }
    void* RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->RaycastAll2D(*origin, *direction, distance, *filter, nullptr, false, hits);
        return ManagedHitArray(hits);
    }
    // The limit handed to the query is the length of results, so the count that comes back can be
    // passed directly to ConvertHits.
    int32_t RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter, void* results)
    {
        RaycastHit2D* storage = HitStorage(results);
        if (storage == nullptr || Query() == nullptr)
            return 0;
        return ConvertHits(storage, Query()->Raycast2D(*origin, *direction, distance, *filter, nullptr, false, storage, int(GetManagedArrayLength(results))));
    }

    // The radius goes to the query unchecked, so any rule about zero or negative radii belongs to
    // the query and not to this binding.
    void CircleCast(const Vector2f* origin, float radius, const Vector2f* direction, float distance, const QueryFilter2D* filter, RaycastHit2D* out)
    {
        RaycastHit2D hit;
        const int found = Query() != nullptr ? Query()->CircleCast2D(*origin, radius, *direction, distance, *filter, nullptr, false, &hit, 1) : 0;
        StoreSingleHit(found, hit, out);
    }
    void* CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction, float distance, const QueryFilter2D* filter)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->CircleCastAll2D(*origin, radius, *direction, distance, *filter, nullptr, false, hits);
        return ManagedHitArray(hits);
    }
    // As with the other NonAlloc casts, the records are native until ConvertHits has run;
    // returning between the query and the conversion would leave native pointers in a managed
    // array.
    int32_t CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction, float distance, const QueryFilter2D* filter, void* results)
    {
        RaycastHit2D* storage = HitStorage(results);
        if (storage == nullptr || Query() == nullptr)
            return 0;
        return ConvertHits(
            storage, Query()->CircleCast2D(*origin, radius, *direction, distance, *filter, nullptr, false, storage, int(GetManagedArrayLength(results))));
    }

    // Size and angle describe the box that is swept, while direction and distance describe the
    // sweep. The angle therefore does not turn the direction.
    void BoxCast(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance, const QueryFilter2D* filter,
        RaycastHit2D* out)
    {
        RaycastHit2D hit;
        const int found = Query() != nullptr ? Query()->BoxCast2D(*origin, *size, angle, *direction, distance, *filter, nullptr, false, &hit, 1) : 0;
        StoreSingleHit(found, hit, out);
    }
    void* BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance, const QueryFilter2D* filter)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->BoxCastAll2D(*origin, *size, angle, *direction, distance, *filter, nullptr, false, hits);
        return ManagedHitArray(hits);
    }
    // The results array comes last here, after the filter, as in the line, ray and circle forms;
    // the ray intersection further down puts it second.
    int32_t BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance,
        const QueryFilter2D* filter, void* results)
    {
        RaycastHit2D* storage = HitStorage(results);
        if (storage == nullptr || Query() == nullptr)
            return 0;
        return ConvertHits(
            storage, Query()->BoxCast2D(*origin, *size, angle, *direction, distance, *filter, nullptr, false, storage, int(GetManagedArrayLength(results))));
    }

    // The capsule direction arrives as a plain integer and is forwarded without a range check. It
    // is separate from the cast direction, which is the vector further along the list.
    void CapsuleCast(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle, const Vector2f* direction, float distance,
        const QueryFilter2D* filter, RaycastHit2D* out)
    {
        RaycastHit2D hit;
        const int found = Query() != nullptr ? Query()->CapsuleCast2D(*origin, *size, capsuleDirection, angle, *direction, distance,
            *filter, nullptr, false, &hit, 1) : 0;
        StoreSingleHit(found, hit, out);
    }
    void* CapsuleCastAll(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle, const Vector2f* direction, float distance,
        const QueryFilter2D* filter)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->CapsuleCastAll2D(*origin, *size, capsuleDirection, angle, *direction, distance, *filter, nullptr, false, hits);
        return ManagedHitArray(hits);
    }
    // Two adjacent float arguments, angle and distance, surround the cast direction. Swapping them
    // would still compile, both here and in the query call, so keep their order in step with the
    // managed declaration.
    int32_t CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle, const Vector2f* direction,
        float distance, const QueryFilter2D* filter, void* results)
    {
        RaycastHit2D* storage = HitStorage(results);
        if (storage == nullptr || Query() == nullptr)
            return 0;
        return ConvertHits(storage, Query()->CapsuleCast2D(*origin, *size, capsuleDirection, angle, *direction, distance, *filter, nullptr, false,
                                        storage, int(GetManagedArrayLength(results))));
    }

    // --- 3D-ray intersection ---

    void GetRayIntersection(const ManagedRay* ray, float distance, int32_t layerMask, RaycastHit2D* out)
    {
        RaycastHit2D hit;
        const int found = Query() != nullptr ? Query()->GetRayIntersection2D(ray->origin, ray->direction, distance, layerMask, nullptr, &hit, 1) : 0;
        StoreSingleHit(found, hit, out);
    }
    void* GetRayIntersectionAll(const ManagedRay* ray, float distance, int32_t layerMask)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->GetRayIntersectionAll2D(ray->origin, ray->direction, distance, layerMask, nullptr, hits);
        return ManagedHitArray(hits);
    }
    // The results array is the second argument here, unlike in the other NonAlloc casts. Scripts
    // reach the function through an untyped pointer, so moving the argument to match the others
    // would make the runtime pass the distance where the array is expected, with no compile error.
    int32_t GetRayIntersectionNonAlloc(const ManagedRay* ray, void* results, float distance, int32_t layerMask)
    {
        RaycastHit2D* storage = HitStorage(results);
        if (storage == nullptr || Query() == nullptr)
            return 0;
        return ConvertHits(storage, Query()->GetRayIntersection2D(ray->origin, ray->direction, distance, layerMask, nullptr, storage,
                                        int(GetManagedArrayLength(results))));
    }

    // --- Overlaps of Physics2D ---

    MonoObject* Single(Collider2D* collider) { return GetOrCreateScriptingWrapper(collider); }
    // Nothing found still gives an empty array, because the element loop simply does not run for a
    // count of 0.
    void* All(const dynamic_array<Collider2D*>& found) { return ManagedColliderArray(found.data(), uint32_t(found.size())); }

    // The single overlap forms return the collider object itself, so no result record is needed
    // and null stands for "no query object".
    MonoObject* OverlapPoint(const Vector2f* point, const QueryFilter2D* filter)
    {
        return Query() != nullptr ? Single(Query()->OverlapPoint2D(*point, *filter, nullptr)) : nullptr;
    }
    void* OverlapPointAll(const Vector2f* point, const QueryFilter2D* filter)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->OverlapPointAll2D(*point, *filter, nullptr, found);
        return All(found);
    }
    // The NonAlloc overlaps differ from the NonAlloc casts: the query fills a native list and
    // StoreColliders copies as much of it as fits. The query does not know the array's length, so
    // a short array limits what is stored but not what is searched.
    int32_t OverlapPointNonAlloc(const Vector2f* point, const QueryFilter2D* filter, void* results)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        // An empty array skips the query, since no result could be stored. The list then stays
        // empty and StoreColliders returns 0.
        if (Query() != nullptr && GetManagedArrayLength(results) != 0)
            Query()->OverlapPointAll2D(*point, *filter, nullptr, found);
        return StoreColliders(found, results);
    }

    MonoObject* OverlapCircle(const Vector2f* point, float radius, const QueryFilter2D* filter)
    {
        return Query() != nullptr ? Single(Query()->OverlapCircle2D(*point, radius, *filter, nullptr)) : nullptr;
    }
    // The native list lives only for this call. The managed array is built from it before it is
    // released, so the script never sees native storage.
    void* OverlapCircleAll(const Vector2f* point, float radius, const QueryFilter2D* filter)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->OverlapCircleAll2D(*point, radius, *filter, nullptr, found);
        return All(found);
    }
    // Which colliders survive when the array is too short depends on the order the query lists
    // them in, because StoreColliders keeps the front of the list and sorts nothing.
    int32_t OverlapCircleNonAlloc(const Vector2f* point, float radius, const QueryFilter2D* filter, void* results)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        if (Query() != nullptr && GetManagedArrayLength(results) != 0)
            Query()->OverlapCircleAll2D(*point, radius, *filter, nullptr, found);
        return StoreColliders(found, results);
    }

    // The box is given by its centre point, its full size and an angle. OverlapArea uses this same
    // query with a centre and size it works out from two corners.
    MonoObject* OverlapBox(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter)
    {
        return Query() != nullptr ? Single(Query()->OverlapBox2D(*point, *size, angle, *filter, nullptr)) : nullptr;
    }
    void* OverlapBoxAll(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->OverlapBoxAll2D(*point, *size, angle, *filter, nullptr, found);
        return All(found);
    }
    // The length test is done here and again inside StoreColliders: here to avoid a wasted query,
    // there to bound the writes.
    int32_t OverlapBoxNonAlloc(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter, void* results)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        if (Query() != nullptr && GetManagedArrayLength(results) != 0)
            Query()->OverlapBoxAll2D(*point, *size, angle, *filter, nullptr, found);
        return StoreColliders(found, results);
    }

    // The area between two corners is the axis-aligned box they span.
    void AreaBox(const Vector2f& a, const Vector2f& b, Vector2f& centre, Vector2f& size)
    {
        // The corners may come in any order, as the mean and the absolute difference are
        // symmetric. For a = (1, 5) and b = (4, 1) the centre is (2.5, 3) and the size is (3, 4).
        // Two equal corners give a box of size zero, which is passed on unchanged.
        centre = Vector2f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        size = Vector2f(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
    }
    MonoObject* OverlapArea(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter)
    {
        Vector2f centre, size;
        AreaBox(*pointA, *pointB, centre, size);
        // The angle is fixed at 0 because the two corners can only describe an unrotated box.
        return Query() != nullptr ? Single(Query()->OverlapBox2D(centre, size, 0.0f, *filter, nullptr)) : nullptr;
    }
    void* OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter)
    {
        Vector2f centre, size;
        AreaBox(*pointA, *pointB, centre, size);
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->OverlapBoxAll2D(centre, size, 0.0f, *filter, nullptr, found);
        return All(found);
    }
    // Shares the box query with OverlapBoxNonAlloc, so a change to how that query treats its size
    // or its edges changes the area calls too.
    int32_t OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter, void* results)
    {
        Vector2f centre, size;
        AreaBox(*pointA, *pointB, centre, size);
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        if (Query() != nullptr && GetManagedArrayLength(results) != 0)
            Query()->OverlapBoxAll2D(centre, size, 0.0f, *filter, nullptr, found);
        return StoreColliders(found, results);
    }

    // The capsule's orientation is given by two values, the direction integer and the angle, and
    // both are forwarded untouched.
    MonoObject* OverlapCapsule(const Vector2f* point, const Vector2f* size, int32_t capsuleDirection, float angle, const QueryFilter2D* filter)
    {
        return Query() != nullptr ? Single(Query()->OverlapCapsule2D(*point, *size, capsuleDirection, angle, *filter, nullptr)) : nullptr;
    }
    void* OverlapCapsuleAll(const Vector2f* point, const Vector2f* size, int32_t capsuleDirection, float angle, const QueryFilter2D* filter)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        if (Query() != nullptr)
            Query()->OverlapCapsuleAll2D(*point, *size, capsuleDirection, angle, *filter, nullptr, found);
        return All(found);
    }
    // Follows the list-then-store pattern of the other NonAlloc overlaps, so at most the length of
    // results is returned even when more capsule overlaps were found.
    int32_t OverlapCapsuleNonAlloc(const Vector2f* point, const Vector2f* size, int32_t capsuleDirection, float angle, const QueryFilter2D* filter,
        void* results)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        if (Query() != nullptr && GetManagedArrayLength(results) != 0)
            Query()->OverlapCapsuleAll2D(*point, *size, capsuleDirection, angle, *filter, nullptr, found);
        return StoreColliders(found, results);
    }

    // Checks run in a fixed order: null arguments raise first, then an empty array returns 0, and
    // only then is the native collider required. A collider whose native object is gone therefore
    // raises only when there is room for results.
    int32_t OverlapCollider(MonoObject* collider, const QueryFilter2D* filter, void* results)
    {
        if (collider == nullptr)
            RaiseArgumentNullException("collider");
        if (results == nullptr)
            RaiseArgumentNullException("results");
        if (GetManagedArrayLength(results) == 0)
            return 0;
        Collider2D& native = RequireNative<Collider2D>(collider);
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        // The collider is passed by address and the slot after it is null. The list starts empty,
        // so without a query object the call stores nothing and returns 0.
        if (Query() != nullptr)
            Query()->OverlapCollider2D(&native, nullptr, *filter, found);
        return StoreColliders(found, results);
    }

    // --- Instance-id lookups: an object of another class is no answer ---

    MonoObject* GetRigidbodyFromInstanceID(int32_t instanceID) { return GetOrCreateScriptingWrapper(ObjectOfID<Rigidbody2D>(instanceID)); }
    MonoObject* GetColliderFromInstanceID(int32_t instanceID) { return GetOrCreateScriptingWrapper(ObjectOfID<Collider2D>(instanceID)); }

    // --- Contacts ---

    ContactPoint2D* ContactStorage(void* results)
    {
        // Has no test for an empty array, unlike HitStorage. The three contact calls that use it
        // return early on length 0, and a new caller must do the same before asking for element 0.
        return static_cast<ContactPoint2D*>(GetManagedArrayElementAddress(results, 0, int(sizeof(ContactPoint2D))));
    }

    int32_t GetColliderContacts(MonoObject* collider, const QueryFilter2D* filter, void* results)
    {
        if (collider == nullptr)
            RaiseArgumentNullException("collider");
        if (results == nullptr)
            RaiseArgumentNullException("results");
        const uint32_t length = GetManagedArrayLength(results);
        PhysicsManager2D* manager = GetPhysicsManager2D();
        // Reached after the null checks but before the native collider is looked up, so an empty
        // array gives 0 even for a collider that is already gone.
        if (length == 0 || manager == nullptr)
            return 0;
        // The manager writes the contact records directly into the script's array, up to its
        // length, and its count is returned as it is. No conversion step follows, in contrast to
        // the casts, so the records must already have their managed form when the manager returns.
        return manager->GetColliderContacts(&RequireNative<Collider2D>(collider), *filter, ContactStorage(results), int(length));
    }

    int32_t GetColliderColliderContacts(MonoObject* collider1, MonoObject* collider2, const QueryFilter2D* filter, void* results)
    {
        if (collider1 == nullptr)
            RaiseArgumentNullException("collider1");
        if (collider2 == nullptr)
            RaiseArgumentNullException("collider2");
        if (results == nullptr)
            RaiseArgumentNullException("results");
        const uint32_t length = GetManagedArrayLength(results);
        PhysicsManager2D* manager = GetPhysicsManager2D();
        if (length == 0 || manager == nullptr)
            return 0;
        // Both colliders are required within one argument list, and C++ does not fix the order in
        // which arguments are evaluated. When both are gone, which of the two the exception
        // concerns is not determined.
        return manager->GetColliderColliderContacts(
            &RequireNative<Collider2D>(collider1), &RequireNative<Collider2D>(collider2), *filter, ContactStorage(results), int(length));
    }

    int32_t GetRigidbodyContacts(MonoObject* rigidbody, const QueryFilter2D* filter, void* results)
    {
        if (rigidbody == nullptr)
            RaiseArgumentNullException("rigidbody");
        if (results == nullptr)
            RaiseArgumentNullException("results");
        const uint32_t length = GetManagedArrayLength(results);
        PhysicsManager2D* manager = GetPhysicsManager2D();
        if (length == 0 || manager == nullptr)
            return 0;
        // Requires a Rigidbody2D here, so passing a wrapper of another class raises just as a
        // destroyed body does.
        return manager->GetRigidbodyContacts(&RequireNative<Rigidbody2D>(rigidbody), *filter, ContactStorage(results), int(length));
    }

    // The colliders touching a collider or a body, by the manager query given, into a managed array.
    template<class Native, int (PhysicsManager2D::*Query)(Native*, const QueryFilter2D&, dynamic_array<Collider2D*>&) const>
    int32_t GetContactsCollidersOnly(MonoObject* object, const char* argumentName, const QueryFilter2D* filter, void* results)
    {
        // The name comes from the wrapper so that the exception names the script's own parameter,
        // "collider" or "rigidbody", although the code is shared.
        if (object == nullptr)
            RaiseArgumentNullException(argumentName);
        if (results == nullptr)
            RaiseArgumentNullException("results");
        PhysicsManager2D* manager = GetPhysicsManager2D();
        if (GetManagedArrayLength(results) == 0 || manager == nullptr)
            return 0;
        // In this template, Query is the manager method chosen as template argument and hides the
        // helper function of the same name. The method's own return value is dropped; the result
        // is the number actually stored, which may be smaller than the number found.
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        (manager->*Query)(&RequireNative<Native>(object), *filter, found);
        return StoreColliders(found, results);
    }

    // A plain function is needed for the call table because the template takes an extra argument,
    // the parameter name, which the runtime does not pass.
    int32_t GetColliderContactsCollidersOnly(MonoObject* collider, const QueryFilter2D* filter, void* results)
    {
        return GetContactsCollidersOnly<Collider2D, &PhysicsManager2D::GetColliderContactsCollidersOnly>(collider, "collider", filter, results);
    }

    int32_t GetRigidbodyContactsCollidersOnly(MonoObject* rigidbody, const QueryFilter2D* filter, void* results)
    {
        return GetContactsCollidersOnly<Rigidbody2D, &PhysicsManager2D::GetRigidbodyContactsCollidersOnly>(rigidbody, "rigidbody", filter, results);
    }

    // --- Rigidbody2D and Collider2D ---

    int32_t Rigidbody2D_GetAttachedColliders(MonoObject* self, void* results)
    {
        // The array is checked before the body: a null array raises even when the body is gone,
        // and an empty one returns 0 without looking at the body at all.
        if (results == nullptr)
            RaiseArgumentNullException("results");
        if (GetManagedArrayLength(results) == 0)
            return 0;
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        RequireNative<Rigidbody2D>(self).GetAttachedColliders(found);
        return StoreColliders(found, results);
    }

    int32_t Rigidbody2D_OverlapCollider(MonoObject* self, const QueryFilter2D* filter, void* results)
    {
        if (results == nullptr)
            RaiseArgumentNullException("results");
        if (GetManagedArrayLength(results) == 0)
            return 0;
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        // The body does its own overlap query, so there is no test of the global query object here
        // as there is in the Physics2D overlaps.
        RequireNative<Rigidbody2D>(self).OverlapCollider(*filter, found);
        return StoreColliders(found, results);
    }

    int32_t Rigidbody2D_Cast(MonoObject* self, const Vector2f* direction, void* results, float distance)
    {
        // The body is required before the array is examined, the reverse of the two calls above,
        // so a body that is gone raises here even when the array is empty.
        Rigidbody2D& body = RequireNative<Rigidbody2D>(self);
        RaycastHit2D* storage = HitStorage(results);
        if (storage == nullptr)
            return 0;
        return ConvertHits(storage, body.Cast(*direction, distance, storage, int(GetManagedArrayLength(results))));
    }

    // The filtered form of the cast above; the extra filter selects the other overload of the
    // body's Cast. The array is the last argument here but comes before the distance in the
    // unfiltered form.
    int32_t Rigidbody2D_Internal_Cast(MonoObject* self, const Vector2f* direction, float distance, const QueryFilter2D* filter, void* results)
    {
        Rigidbody2D& body = RequireNative<Rigidbody2D>(self);
        RaycastHit2D* storage = HitStorage(results);
        if (storage == nullptr)
            return 0;
        return ConvertHits(storage, body.Cast(*direction, distance, *filter, storage, int(GetManagedArrayLength(results))));
    }

    // The collider supplies the starting point itself, so only a direction and a distance are
    // passed, and the hits go through the same in-place conversion as the global casts.
    int32_t Collider2D_Internal_Raycast(MonoObject* self, const Vector2f* direction, float distance, const QueryFilter2D* filter, void* results)
    {
        Collider2D& collider = RequireNative<Collider2D>(self);
        RaycastHit2D* storage = HitStorage(results);
        if (storage == nullptr)
            return 0;
        return ConvertHits(storage, collider.Raycast(*direction, distance, *filter, storage, int(GetManagedArrayLength(results))));
    }

    // The filter precedes the distance in this signature, while the native Cast takes the distance
    // first. Both orders are intended to match their own side, so keep the reordering in the call
    // when editing either. The flag is forwarded unchanged.
    int32_t Collider2D_Internal_Cast(MonoObject* self, const Vector2f* direction, const QueryFilter2D* filter, float distance, bool flag, void* results)
    {
        Collider2D& collider = RequireNative<Collider2D>(self);
        RaycastHit2D* storage = HitStorage(results);
        if (storage == nullptr)
            return 0;
        return ConvertHits(storage, collider.Cast(*direction, distance, *filter, flag, storage, int(GetManagedArrayLength(results))));
    }

    // --- Points and paths ---

    void* NewPointArray(const Vector2f* points, uint32_t count)
    {
        void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(GetCoreScriptingClasses().vector2), int(sizeof(Vector2f)), count);
        // A block copy is enough because points are plain floats with no references, so no store
        // barrier is needed. At 8 bytes a point, 3 points copy 24 bytes.
        if (array != nullptr && count != 0)
            std::memcpy(GetManagedArrayElementAddress(array, 0, int(sizeof(Vector2f))), points, count * sizeof(Vector2f));
        return array;
    }

    // Borrowed view of the script's array, null when it is empty. It carries no length, so callers
    // pass the array's length beside it and must use the pointer only during the call.
    const Vector2f* PointsOf(void* array)
    {
        return GetManagedArrayLength(array) == 0 ? nullptr : static_cast<const Vector2f*>(GetManagedArrayElementAddress(array, 0, int(sizeof(Vector2f))));
    }

    void* EdgeCollider2D_get_points(MonoObject* self)
    {
        // The reference is to the collider's own list, and the script gets a copy. Changing an
        // element of the returned array has no effect on the collider until the array is assigned
        // back.
        const dynamic_array<Vector2f>& points = RequireNative<EdgeCollider2D>(self).GetPoints();
        return NewPointArray(points.data(), uint32_t(points.size()));
    }

    void EdgeCollider2D_set_points(MonoObject* self, void* points)
    {
        EdgeCollider2D& edge = RequireNative<EdgeCollider2D>(self);
        // An empty array arrives as a null pointer with a count of 0. No minimum number of points
        // is enforced at this level.
        edge.SetPointsFromScript(PointsOf(points), int(GetManagedArrayLength(points)));
    }

    // Copies one path of the composite into the script's array and returns how many points were
    // written. It does not raise for a bad index, unlike the path calls of PolygonCollider2D.
    int32_t CompositeCollider2D_Internal_GetPath(MonoObject* self, int32_t index, void* points)
    {
        const Polygon2D& paths = RequireNative<CompositeCollider2D>(self).GetCompositePaths();
        // Scripts pass the index unchecked: outside the paths nothing is written.
        if (index < 0 || size_t(index) >= paths.GetPathCount())
            return 0;
        const Polygon2D::Path& path = paths.GetPath(size_t(index));
        // A path of 8 points and an array of 5 gives the first 5 points and returns 5, so a full
        // array does not prove that the path was complete.
        const uint32_t count = std::min<uint32_t>(uint32_t(path.size()), GetManagedArrayLength(points));
        if (count != 0)
            std::memcpy(GetManagedArrayElementAddress(points, 0, int(sizeof(Vector2f))), path.data(), count * sizeof(Vector2f));
        return int32_t(count);
    }

    void* PolygonCollider2D_get_points(MonoObject* self)
    {
        const Polygon2D& polygon = RequireNative<PolygonCollider2D>(self).GetPolygon();
        // Only path 0 is reported through this property, and a polygon with no paths has none to
        // read, so that case is answered before the index is used. Further paths are reached
        // through GetPath.
        if (polygon.GetPathCount() == 0)
            return NewPointArray(nullptr, 0);
        const Polygon2D::Path& path = polygon.GetPath(0);
        return NewPointArray(path.data(), uint32_t(path.size()));
    }

    void PolygonCollider2D_set_points(MonoObject* self, void* points)
    {
        PolygonCollider2D& polygon = RequireNative<PolygonCollider2D>(self);
        // The points are read from the script's array during this call, with null and 0 for an
        // empty array.
        polygon.SetPoints(PointsOf(points), GetManagedArrayLength(points));
    }

    // Raises an argument error whose text contains the index. The format comes from
    // GetPolygonPathIndexError and is filled with this single integer, so each message it returns
    // must expect exactly that.
    void RaisePathIndexError(const char* format, int32_t index)
    {
        char text[128];
        // Text longer than 127 characters is cut, and the terminator is still written.
        std::snprintf(text, sizeof(text), format, index);
        // The finished text is passed as an argument and not as the format, so a percent sign in
        // it cannot be read as another conversion.
        RaiseArgumentException("%s", text);
    }

    void* PolygonCollider2D_GetPath(MonoObject* self, int32_t index)
    {
        PolygonCollider2D& polygon = RequireNative<PolygonCollider2D>(self);
        // A null result means the index is acceptable. The path is read directly afterwards with
        // the same index, so the code depends on the raise leaving the function. The last argument
        // is false for reading and true in SetPath; it is the only difference between the two
        // checks.
        if (const char* error = GetPolygonPathIndexError(index, polygon.GetPathCount(), false))
            RaisePathIndexError(error, index);
        const Polygon2D::Path& path = polygon.GetPolygon().GetPath(size_t(index));
        return NewPointArray(path.data(), uint32_t(path.size()));
    }

    // Replaces one path. The index is checked before any point is copied, so a refused index
    // leaves the polygon unchanged.
    void PolygonCollider2D_SetPath(MonoObject* self, int32_t index, void* points)
    {
        PolygonCollider2D& polygon = RequireNative<PolygonCollider2D>(self);
        if (const char* error = GetPolygonPathIndexError(index, polygon.GetPathCount(), true))
            RaisePathIndexError(error, index);
        Polygon2D::Path path(kMemDynamicArray);
        const Vector2f* source = PointsOf(points);
        // For an empty array the source is null and the length 0, so the range is empty and an
        // empty path is passed to SetPath. The local copy means the polygon is handed native
        // memory and never the script's array.
        path.assign(source, source + GetManagedArrayLength(points));
        polygon.SetPath(index, path);
    }

    // Because the arguments are judged first, a bad side count or scale ends the call without
    // looking up the collider, and a collider that is gone raises only when the arguments pass.
    void PolygonCollider2D_CreatePrimitive(MonoObject* self, int32_t sides, const Vector2f* scale, const Vector2f* offset)
    {
        // The argument checks come before the native object's.
        if (!CheckPolygonPrimitiveArguments(sides, *scale))
            return;
        RequireNative<PolygonCollider2D>(self).CreatePrimitive(sides, *scale, *offset, true);
    }

    // --- Collision2D ---

    void* CreateCollisionContacts(int32_t collider, int32_t otherCollider, int32_t rigidbody, int32_t otherRigidbody, bool enabled)
    {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        // Without a manager the script receives null and not an empty array.
        if (manager == nullptr)
            return nullptr;
        // Ids that no longer resolve, or that belong to another class, are passed on as null
        // pointers, so the manager has to accept null for each of the four objects.
        return manager->CreateCollisionContacts(ObjectOfID<Collider2D>(collider), ObjectOfID<Collider2D>(otherCollider),
            ObjectOfID<Rigidbody2D>(rigidbody), ObjectOfID<Rigidbody2D>(otherRigidbody), enabled);
    }

    // Names and functions are matched purely by position: entry 0 is Linecast in both lists and
    // entry 33 is OverlapCollider in both. A new call must be inserted at the same place in each.
    // The closing null ends the loop in the registration and belongs to this list only.
    const char* const kOlderCallNames[] = {
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_Linecast",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_LinecastAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_LinecastNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_RaycastAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_RaycastNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_CircleCast",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_CircleCastAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_CircleCastNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_BoxCast",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_BoxCastAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_BoxCastNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_CapsuleCast",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_CapsuleCastAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_CapsuleCastNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_GetRayIntersection",
        "KavriEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapPoint",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapPointAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapPointNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapCircle",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapCircleAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapCircleNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapBox",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapBoxAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapBoxNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapArea",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapAreaAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapAreaNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapCapsule",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapCapsuleAll",
        "KavriEngine.Physics2D::INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc",
        "KavriEngine.Physics2D::INTERNAL_CALL_OverlapCollider",
        "KavriEngine.Physics2D::GetRigidbodyFromInstanceID",
        "KavriEngine.Physics2D::GetColliderFromInstanceID",
        "KavriEngine.Physics2D::INTERNAL_CALL_GetColliderContacts",
        "KavriEngine.Physics2D::INTERNAL_CALL_GetColliderColliderContacts",
        "KavriEngine.Physics2D::INTERNAL_CALL_GetRigidbodyContacts",
        "KavriEngine.Physics2D::INTERNAL_CALL_GetColliderContactsCollidersOnly",
        "KavriEngine.Physics2D::INTERNAL_CALL_GetRigidbodyContactsCollidersOnly",
        "KavriEngine.Rigidbody2D::GetAttachedColliders",
        "KavriEngine.Rigidbody2D::INTERNAL_CALL_OverlapCollider",
        "KavriEngine.Rigidbody2D::INTERNAL_CALL_Cast",
        "KavriEngine.Rigidbody2D::INTERNAL_CALL_Internal_Cast",
        "KavriEngine.Collider2D::INTERNAL_CALL_Internal_Raycast",
        "KavriEngine.Collider2D::INTERNAL_CALL_Internal_Cast",
        "KavriEngine.EdgeCollider2D::get_points",
        "KavriEngine.EdgeCollider2D::set_points",
        "KavriEngine.CompositeCollider2D::Internal_GetPath",
        "KavriEngine.PolygonCollider2D::get_points",
        "KavriEngine.PolygonCollider2D::set_points",
        "KavriEngine.PolygonCollider2D::GetPath",
        "KavriEngine.PolygonCollider2D::SetPath",
        "KavriEngine.PolygonCollider2D::INTERNAL_CALL_CreatePrimitive",
        "KavriEngine.Collision2D::CreateCollisionContacts",
        nullptr,
    };

    // Erases the function's type so that functions of different signatures fit one table. From
    // here on the compiler cannot compare a function's arguments with what the runtime passes, so
    // each signature must be kept in step with its managed declaration by hand.
    template<class F>
    const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

    // Grouped by class in the order of the names above, several entries to a line, which makes it
    // easy to miss a shift. An entry swapped with its neighbour would bind a script method to the
    // wrong function.
    const void* const kOlderCallFunctions[] = {
        Fn(&Linecast), Fn(&LinecastAll), Fn(&LinecastNonAlloc),
        Fn(&Raycast), Fn(&RaycastAll), Fn(&RaycastNonAlloc),
        Fn(&CircleCast), Fn(&CircleCastAll), Fn(&CircleCastNonAlloc),
        Fn(&BoxCast), Fn(&BoxCastAll), Fn(&BoxCastNonAlloc),
        Fn(&CapsuleCast), Fn(&CapsuleCastAll), Fn(&CapsuleCastNonAlloc),
        Fn(&GetRayIntersection), Fn(&GetRayIntersectionAll), Fn(&GetRayIntersectionNonAlloc),
        Fn(&OverlapPoint), Fn(&OverlapPointAll), Fn(&OverlapPointNonAlloc),
        Fn(&OverlapCircle), Fn(&OverlapCircleAll), Fn(&OverlapCircleNonAlloc),
        Fn(&OverlapBox), Fn(&OverlapBoxAll), Fn(&OverlapBoxNonAlloc),
        Fn(&OverlapArea), Fn(&OverlapAreaAll), Fn(&OverlapAreaNonAlloc),
        Fn(&OverlapCapsule), Fn(&OverlapCapsuleAll), Fn(&OverlapCapsuleNonAlloc),
        Fn(&OverlapCollider),
        Fn(&GetRigidbodyFromInstanceID), Fn(&GetColliderFromInstanceID),
        Fn(&GetColliderContacts), Fn(&GetColliderColliderContacts), Fn(&GetRigidbodyContacts),
        Fn(&GetColliderContactsCollidersOnly), Fn(&GetRigidbodyContactsCollidersOnly),
        Fn(&Rigidbody2D_GetAttachedColliders), Fn(&Rigidbody2D_OverlapCollider), Fn(&Rigidbody2D_Cast), Fn(&Rigidbody2D_Internal_Cast),
        Fn(&Collider2D_Internal_Raycast), Fn(&Collider2D_Internal_Cast),
        Fn(&EdgeCollider2D_get_points), Fn(&EdgeCollider2D_set_points),
        Fn(&CompositeCollider2D_Internal_GetPath),
        Fn(&PolygonCollider2D_get_points), Fn(&PolygonCollider2D_set_points), Fn(&PolygonCollider2D_GetPath), Fn(&PolygonCollider2D_SetPath),
        Fn(&PolygonCollider2D_CreatePrimitive),
        Fn(&CreateCollisionContacts),
    };
    // Compares lengths only: 56 functions against 57 name entries including the null. It catches a
    // forgotten entry but not two entries in the wrong order.
    static_assert(sizeof(kOlderCallNames) / sizeof(kOlderCallNames[0]) == sizeof(kOlderCallFunctions) / sizeof(kOlderCallFunctions[0]) + 1,
        "one function per name, and the closing null");
}

// The list is static and stays valid for the whole run. Its length is not reported, so readers
// must stop at the closing null.
const char* const* GetPhysics2DOlderInternalCallNames() { return kOlderCallNames; }

void RegisterPhysics2DOlderInternalCalls()
{
    // Stopping at the null name also keeps the index inside the function table, which is one entry
    // shorter than the list of names.
    for (int i = 0; kOlderCallNames[i] != nullptr; ++i)
        RegisterInternalCall(kOlderCallNames[i], kOlderCallFunctions[i]);
}
