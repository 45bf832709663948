// The navigation stored forms' fuzz input, shared by the fuzz entry and its seed test: byte 0
// chooses the class (bits 0-1: NavMeshData, NavMeshSettings, NavMeshProjectSettings, NavMeshData
// read from the other byte order), bit 2 reads through the class's own type tree instead of the
// stream; the rest is the object's bytes. A read data object's tiles are then loaded through the
// navigation manager and its build settings validated; nothing may crash or read past the input.
#pragma once

#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Data/NavMeshProjectSettings.h"
#include "Modules/AI/Data/NavMeshSettings.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <cstdlib>
#include <vector>

inline const TypeRecord* NavMeshFuzzClass(uint8_t selector)
{
    const TypeRecord* const kClasses[4] = {&kTypeRecordNavMeshData, &kTypeRecordNavMeshSettings, &kTypeRecordNavMeshProjectSettings, &kTypeRecordNavMeshData};
    return kClasses[selector & 3];
}

inline void ExerciseNavMeshFuzzObject(Object& object)
{
    if (object.Is<NavMeshData>())
    {
        NavMeshData& data = static_cast<NavMeshData&>(object);
        NavMeshBuildSettings validated;
        dynamic_array<EngineString> report(kMemTempAlloc);
        ValidateNavMeshBuildSettings(validated, &report, data.GetNavMeshBuildSettings(), data.GetSourceBounds());
        // The input's own manager, unless the caller runs one.
        const bool own = GetNavMeshManager() == nullptr;
        if (own)
            CreateNavMeshManager();
        NavMeshManager* manager = GetNavMeshManager();
        const int32_t id = manager->AddNavMeshData(&data);
        if (id != 0)
        {
            NavMeshHit hit;
            manager->SamplePosition(hit, data.GetPosition(), NavMeshQueryFilter(), 10.0f);
            NavMeshTriangulation triangulation;
            manager->Triangulate(triangulation);
            manager->RemoveNavMeshData(id);
        }
        if (own && manager->GetNavMesh() != nullptr)
            abort();
        if (own)
            DestroyNavMeshManager();
    }
    else if (object.Is<NavMeshProjectSettings>())
    {
        NavMeshProjectSettings& settings = static_cast<NavMeshProjectSettings&>(object);
        for (int i = 0; i < settings.GetSettingsCount(); ++i)
            settings.GetSettingsNameFromID(settings.GetSettingsByIndex(i)->agentTypeID);
        settings.GetAreaFromName(EngineString("Jump"));
        settings.GetAreaNames();
        settings.CreateSettings();
    }
    else
        static_cast<NavMeshSettings&>(object).HasSceneContent();
}

inline void ReadNavMeshFuzzInput(const uint8_t* data, size_t size)
{
    EnsureEngineClassesNumbered();
    const TypeRecord* type = NavMeshFuzzClass(data[0]);
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return;
    object->Reset();
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const bool swapped = (data[0] & 3) == 3;
    if ((data[0] & 4) != 0 || swapped)
    {
        Object* layout = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        layout->Reset();
        TypeTree tree(kMemTypeTree);
        {
            TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
            build.AddNode("Base", type->className, nullptr, 0);
            layout->VirtualTransfer(build);
            build.EndNode();
        }
        DeleteObject(layout);
        ReadWithTypeTree(*object, tree, bytes, swapped ? kSwapEndianOption : 0);
    }
    else
        ReadWithStreamTransfer(*object, bytes);
    ExerciseNavMeshFuzzObject(*object);
    DeleteObject(object);
}
