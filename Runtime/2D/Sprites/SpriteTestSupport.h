// Test helper: an engine object of the sprite classes made as loading makes it (numbered classes,
// an instance id, Reset), and its destruction with its cleanup.
#pragma once

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Textures/Texture2D.h"

#include <type_traits>

template<class T>
T* ProduceSpriteTestObject()
{
    EnsureEngineClassesNumbered();
    T* object;
    if constexpr (std::is_same_v<T, Texture2D>)
        object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    else
        object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(object);
    object->Reset();
    return object;
}

template<class T>
void DestroySpriteTestObject(T* object)
{
    object->CleanupBeforeDestroy();
    DeleteObject(object);
}
