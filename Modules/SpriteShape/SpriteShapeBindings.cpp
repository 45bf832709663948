// The one sprite-shape internal call: the managed records are read in place (object references
// become instance ids), the generator runs, and its bucket list comes back as an int array. An
// exception is raised only after every temporary of the call is gone.
#include "Modules/SpriteShape/SpriteShapeUtility.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/EngineClassRecords.h"

#include <cstring>

namespace
{
// The managed forms: the fill texture and the sprite-index arrays are references.
struct ManagedShapeParams
{
    Matrix4x4f transform;
    MonoObject* fillTexture;
    uint32_t fillPixelsPerUnit;
    int32_t splineDetail;
    float cornerAngleThreshold;
    float fillOffset;
    float defaultBevelCutoff;
    float defaultBevelSize;
    bool closedLoop;
    bool cornersDisabled;
    bool fitWholeTiles;
    bool endCaps;
};

struct ManagedAngleRange
{
    float start;
    float end;
    int32_t order;
    MonoArray* spriteIndices;
};

#if KAVRI_I386_LAYOUT
// The fields must keep the order and sizes of the script side's struct. With 32-bit pointers, 64
// bytes of matrix, a 4-byte reference, six 4-byte values and four one-byte flags add up to 96.
static_assert(sizeof(ManagedShapeParams) == 96, "the managed ShapeParams");
static_assert(sizeof(ManagedAngleRange) == 16, "the managed AngleRange");
#endif

// Gives the address of element 0, or null for a null or empty array, which has no such element.
// LengthOf gives 0 in the same cases, so a loop up to that count does not touch the null pointer.
template<class T>
T* ElementsOf(MonoArray* array)
{
    return array != nullptr && GetManagedArrayLength(array) != 0 ? static_cast<T*>(GetManagedArrayElementAddress(array, 0, int(sizeof(T))))
                                                                 : nullptr;
}

uint32_t LengthOf(MonoArray* array) { return array != nullptr ? GetManagedArrayLength(array) : 0; }

// A null entry keeps its place with id 0, so positions in the native list still equal the managed
// indices: {A, null, B} becomes three ids with 0 in the middle.
void InstanceIDsOf(MonoArray* array, dynamic_array<int32_t>& ids)
{
    const uint32_t count = LengthOf(array);
    MonoObject** objects = ElementsOf<MonoObject*>(array);
    ids.resize_initialized(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = objects[i] != nullptr ? GetInstanceIDOfManagedObject(objects[i]) : 0;
}

MonoArray* SpriteShapeUtility_Generate_Injected(MonoObject* mesh, const ManagedShapeParams* shapeParams, MonoArray* points,
    MonoArray* metaData, MonoArray* angleRanges, MonoArray* sprites, MonoArray* corners)
{
    MonoException* exception = nullptr;
    void* result = nullptr;
    {
        Object* object = mesh != nullptr ? GetNativeObjectOfWrapper(mesh) : nullptr;
        // A null reference, a wrapper without a native object and an object that is not a Mesh all
        // end as a null target and so raise the same exception.
        Mesh* target = object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
        if (target == nullptr || shapeParams == nullptr)
            exception = CreateNullReferenceException();
        else
        {
            SpriteShapeUtility::Input input;
            std::memcpy(&input.params.transform, &shapeParams->transform, sizeof(Matrix4x4f));
            input.params.fillTexture = shapeParams->fillTexture != nullptr ? GetInstanceIDOfManagedObject(shapeParams->fillTexture) : 0;
            input.params.fillPixelsPerUnit = shapeParams->fillPixelsPerUnit;
            input.params.splineDetail = shapeParams->splineDetail;
            input.params.cornerAngleThreshold = shapeParams->cornerAngleThreshold;
            input.params.fillOffset = shapeParams->fillOffset;
            input.params.defaultBevelCutoff = shapeParams->defaultBevelCutoff;
            input.params.defaultBevelSize = shapeParams->defaultBevelSize;
            input.params.closedLoop = shapeParams->closedLoop;
            input.params.cornersDisabled = shapeParams->cornersDisabled;
            input.params.fitWholeTiles = shapeParams->fitWholeTiles;
            input.params.endCaps = shapeParams->endCaps;
            // Points straight into the managed array, so ControlPoint must have the layout of the
            // managed element, and the pointer is meant for this call alone.
            input.points = ElementsOf<SpriteShapeUtility::ControlPoint>(points);
            input.pointCount = LengthOf(points);
            input.metaData = ElementsOf<SpriteShapeUtility::PointMetaData>(metaData);
            input.metaDataCount = LengthOf(metaData);

            const uint32_t rangeCount = LengthOf(angleRanges);
            const ManagedAngleRange* managedRanges = ElementsOf<ManagedAngleRange>(angleRanges);
            // The ranges need a native copy, because a managed range holds an array reference
            // where the generator takes a pointer and a count. The elements start uninitialised,
            // so a field added to AngleRange must also be set in the loop.
            dynamic_array<SpriteShapeUtility::AngleRange> ranges(kMemTempAlloc);
            ranges.resize_uninitialized(rangeCount);
            for (uint32_t i = 0; i < rangeCount; ++i)
            {
                ranges[i].start = managedRanges[i].start;
                ranges[i].end = managedRanges[i].end;
                ranges[i].order = managedRanges[i].order;
                ranges[i].spriteIndices = ElementsOf<int32_t>(managedRanges[i].spriteIndices);
                ranges[i].spriteIndexCount = LengthOf(managedRanges[i].spriteIndices);
            }
            input.ranges = ranges.data();
            input.rangeCount = rangeCount;
            // The input only borrows the data of these arrays, so they must stay in scope and keep
            // their size until Generate has returned.
            dynamic_array<int32_t> spriteIDs(kMemTempAlloc), cornerIDs(kMemTempAlloc);
            InstanceIDsOf(sprites, spriteIDs);
            InstanceIDsOf(corners, cornerIDs);
            input.sprites = spriteIDs.data();
            input.spriteCount = uint32_t(spriteIDs.size());
            input.corners = cornerIDs.data();
            input.cornerCount = uint32_t(cornerIDs.size());

            SpriteShapeUtility::Failure failure;
            dynamic_array<int32_t> buckets = SpriteShapeUtility::Generate(target, input, failure);
            if (failure != SpriteShapeUtility::kNoFailure)
                exception = CreateArgumentException("%s", SpriteShapeUtility::FailureMessage(failure));
            else if (ScriptingClass* int32Class = GetCommonManagedClasses().int32Class)
            {
                result = NewManagedArray(int32Class, int(sizeof(int32_t)), uint32_t(buckets.size()));
                // An empty bucket list still gives a managed array of length 0; only the copy is
                // skipped, since there is no element 0 to write to.
                if (result != nullptr && !buckets.empty())
                    std::memcpy(GetManagedArrayElementAddress(result, 0, int(sizeof(int32_t))), buckets.data(), buckets.size() * sizeof(int32_t));
            }
        }
    }
    // Raising a managed exception does not run C++ destructors on the way out, so the block above
    // has to end first, or its temporary arrays would not be released.
    if (exception != nullptr)
        RaiseManagedException(exception);
    return static_cast<MonoArray*>(result);
}
}

// Mono finds an internal call by this text, made of namespace, class, two colons and method, so it
// must match the managed declaration exactly.
const char* const kSpriteShapeInternalCallName = "KavriEngine.Experimental.D2U.SpriteShapeUtility::Generate_Injected";

void RegisterSpriteShapeInternalCalls()
{
    RegisterInternalCall(kSpriteShapeInternalCallName, reinterpret_cast<const void*>(&SpriteShapeUtility_Generate_Injected));
}
