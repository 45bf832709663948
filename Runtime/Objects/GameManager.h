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

    // Consulted when the per-scene managers of the manager table are collected with the filter on.
    virtual bool IsCollectedWithSceneManagers() const { return true; }
    // Two further operations with empty defaults, kept in this order; no manager overrides them.
    virtual void ManagerReservedHook1() {}
    virtual void ManagerReservedHook2() {}
};

class GlobalGameManager : public GameManager
{
public:
    explicit GlobalGameManager(MemLabel label) : GameManager(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    // The class name of the object's type.
    const char* GetName() const override;
    static const TypeRecord* GetTypeRecord();
};

class LevelGameManager : public GameManager
{
public:
    explicit LevelGameManager(MemLabel label) : GameManager(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    // The class name of the object's type.
    const char* GetName() const override;
    static const TypeRecord* GetTypeRecord();
};

// The slot's manager when it is of the class or derived from it, else null: the typed accessors
// answer null for an object of another class in their slot rather than casting it.
GameManager* GetManagerOfClass(int slot, const TypeRecord* type);
template<class T>
T* GetManagerAs(int slot)
{
    return static_cast<T*>(GetManagerOfClass(slot, T::GetTypeRecord()));
}
