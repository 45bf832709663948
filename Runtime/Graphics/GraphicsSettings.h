// The graphics settings of slot 6: present so that start-up finds its critical managers; the
// shader and tier settings come with the renderers.
#pragma once

#include "Runtime/Objects/GameManager.h"

class GraphicsSettings : public GlobalGameManager
{
public:
    explicit GraphicsSettings(MemLabel label) : GlobalGameManager(label) {}
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
};
