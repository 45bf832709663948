// The quality settings of slot 11: present so that start-up finds its critical managers; the
// quality levels come with the renderers.
#pragma once

#include "Runtime/Objects/GameManager.h"

#include <cstdint>

class QualitySettings : public GlobalGameManager
{
public:
    explicit QualitySettings(MemLabel label) : GlobalGameManager(label) {}
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    // The current level's asynchronous upload time slice (milliseconds, 1..33, default 2) and
    // buffer size (megabytes, 2..512, default 4); the setters clamp.
    static int32_t GetAsyncUploadTimeSlice();
    static void SetAsyncUploadTimeSlice(int32_t milliseconds);
    static int32_t GetAsyncUploadBufferSize();
    static void SetAsyncUploadBufferSize(int32_t megabytes);
    // The current level's "softVegetation" (passes that require it run only when it is on).
    static bool GetCurrentSoftVegetation();
    static void SetCurrentSoftVegetation(bool on);
};
