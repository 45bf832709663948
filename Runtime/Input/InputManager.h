// The input manager of slot 1: present so that start-up finds its critical managers; the axes and
// their evaluation come with the input subsystem.
#pragma once

#include "Runtime/Objects/GameManager.h"

class InputManager : public GlobalGameManager
{
public:
    explicit InputManager(MemLabel label) : GlobalGameManager(label) {}
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
};
