// A run of kit calls made under one hold of the system's lock: the channel calls of the run find the
// lock held for their thread and take nothing, and the mixer waits for the whole run rather than
// slipping in between its calls (the settings of one walk reach the same block). Keep runs short:
// the mixer cannot mix meanwhile. Batches nest; each one belongs to the thread that made it.
#pragma once

#include "AudioKit.h"

namespace AudioKit
{
struct SystemImpl;

class KitCallBatch
{
public:
    // A null system holds nothing.
    explicit KitCallBatch(FMOD::System* system);
    ~KitCallBatch();
    KitCallBatch(const KitCallBatch&) = delete;
    KitCallBatch& operator=(const KitCallBatch&) = delete;

private:
    FMOD::System* m_System;
    SystemImpl* m_Outer;
};
}
