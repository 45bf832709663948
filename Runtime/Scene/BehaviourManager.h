// The four registries of behaviours that receive one per-frame callback, as far as the object
// model creates and destroys them (Behaviour's class callbacks). The scene graph fills them.
#pragma once

class BehaviourManager
{
public:
    BehaviourManager() {}
    virtual ~BehaviourManager() {}
    // The frame's callbacks of the registered behaviours (none registered here yet).
    virtual void Update() {}
};

// Each null before Behaviour's class initialisation and after its cleanup.
BehaviourManager* GetUpdateBehaviourManager();
BehaviourManager* GetFixedUpdateBehaviourManager();
BehaviourManager* GetLateUpdateBehaviourManager();
BehaviourManager* GetFourthBehaviourManager();

// Behaviour's class callbacks: create the four managers / destroy them (Update, FixedUpdate,
// LateUpdate, fourth), skipping pointers that are null.
void BehaviourInitializeClass();
void BehaviourCleanupClass();
