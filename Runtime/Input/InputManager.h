// The input manager of slot 1: present so that start-up finds its critical managers, with the list
// of named axes that the start-up dialog rebinds; their evaluation comes with the input subsystem.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Objects/GameManager.h"

class InputManager : public GlobalGameManager
{
public:
    explicit InputManager(MemLabel label) : GlobalGameManager(label) {}
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

private:
    dynamic_array<InputAxis> m_Axes{kMemDynamicArray};
};

// The manager of slot 1; null when it was not created.
InputManager* GetInputManagerOrNull();
