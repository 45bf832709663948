// The manager base classes as the object model needs them: a manager clears its manager-table
// slots when it is destroyed. The scene graph extends these classes.
#pragma once

#include "Runtime/Objects/BaseObject.h"

class GameManager : public Object
{
public:
    explicit GameManager(MemLabel label) : Object(label) {}
    void CleanupBeforeDestroy() override
    {
        ClearManagerSlots();
        Object::CleanupBeforeDestroy();
    }
    // Empties every manager-table slot that points to this manager.
    void ClearManagerSlots();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
};

class GlobalGameManager : public GameManager
{
public:
    explicit GlobalGameManager(MemLabel label) : GameManager(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
};

class LevelGameManager : public GameManager
{
public:
    explicit LevelGameManager(MemLabel label) : GameManager(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
};
