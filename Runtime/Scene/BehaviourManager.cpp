// Creation and destruction of the four behaviour managers by Behaviour's class callbacks.
#include "Runtime/Scene/BehaviourManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
    class UpdateManager : public BehaviourManager {};
    class FixedUpdateManager : public BehaviourManager {};
    class LateUpdateManager : public BehaviourManager {};
    // Its run operation is the Update manager's.
    class FourthManager : public UpdateManager {};

    BehaviourManager* s_Managers[4] = {};

    Object* ProduceNoBehaviour(MemLabel, ObjectCreationMode) { return nullptr; }

    const bool s_BehaviourFunctions = SetEngineClassFunctions(kTypeRecordBehaviour, ProduceNoBehaviour, -1,
        BehaviourInitializeClass, nullptr, BehaviourCleanupClass);

    template<typename T>
    void Create(int index)
    {
        if (s_Managers[index] == nullptr)
            s_Managers[index] = KAVRI_NEW(T, kMemBaseObject)();
    }
}

BehaviourManager* GetUpdateBehaviourManager() { return s_Managers[0]; }
BehaviourManager* GetFixedUpdateBehaviourManager() { return s_Managers[1]; }
BehaviourManager* GetLateUpdateBehaviourManager() { return s_Managers[2]; }
BehaviourManager* GetFourthBehaviourManager() { return s_Managers[3]; }

void BehaviourInitializeClass()
{
    Create<UpdateManager>(0);
    Create<FixedUpdateManager>(1);
    Create<LateUpdateManager>(2);
    Create<FourthManager>(3);
}

void BehaviourCleanupClass()
{
    for (BehaviourManager*& manager : s_Managers)
    {
        if (manager == nullptr)
            continue;
        KAVRI_DELETE(manager, kMemBaseObject);
        manager = nullptr;
    }
}
