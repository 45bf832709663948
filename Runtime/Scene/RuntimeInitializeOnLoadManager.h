// The list of managed methods run at load (slot 18): present so that start-up finds its critical
// managers; the method list comes with the scripting runtime.
#pragma once

#include "Runtime/Objects/GameManager.h"

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    explicit RuntimeInitializeOnLoadManager(MemLabel label) : GlobalGameManager(label) {}
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
};
