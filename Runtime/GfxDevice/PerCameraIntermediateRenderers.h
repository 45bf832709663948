// The process-wide map from a camera's instance id to its own list of intermediate renderers
// (draw requests aimed at that camera alone). Main thread only.
#pragma once

#include "Runtime/Containers/HashMap.h"

#include <cstdint>

class IntermediateRenderers;

class PerCameraIntermediateRenderers
{
public:
    PerCameraIntermediateRenderers();
    ~PerCameraIntermediateRenderers();
    PerCameraIntermediateRenderers(const PerCameraIntermediateRenderers&) = delete;
    PerCameraIntermediateRenderers& operator=(const PerCameraIntermediateRenderers&) = delete;

    // The camera's list, created empty when it has none.
    IntermediateRenderers& GetOrCreate(int32_t cameraInstanceID);
    // Null when the camera has no list.
    IntermediateRenderers* Find(int32_t cameraInstanceID) const;
    void ClearCamera(int32_t cameraInstanceID, bool flag);
    void ClearAll();
    // Clears and frees the camera's list and forgets the entry.
    void Erase(int32_t cameraInstanceID);
    void EraseAll();

    // An existing key keeps its value; false then (and the value stays the caller's).
    bool Insert(IntermediateRenderers* value, int32_t cameraInstanceID);

    int GetCount() const { return m_Map.size(); }
    uint32_t GetBucketCount() const { return m_Map.GetSlotCount(); }

private:
    IntPointerHashMap m_Map;
    uint32_t m_PoolIndex;
};

// Created by a runtime initialise callback; null after the clean-up.
PerCameraIntermediateRenderers* GetPerCameraIntermediateRenderers();
