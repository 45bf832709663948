// The quality settings of slot 11: present so that start-up finds its critical managers; the
// quality levels come with the renderers.
#pragma once

#include "Runtime/Objects/GameManager.h"

class QualitySettings : public GlobalGameManager
{
public:
    explicit QualitySettings(MemLabel label) : GlobalGameManager(label) {}
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
};
