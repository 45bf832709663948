// Test stand-ins for the module interfaces: they record what components ask of a module.
#pragma once

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <vector>

// An animation module that only records the custom bindings registered with it.
class BindingRecordingAnimationModule : public IAnimationModule
{
public:
    struct Registration
    {
        const TypeRecord* type;
        int bindingType;
        IAnimationBinding* binding;
    };

    void RegisterCustomBinding(const TypeRecord* type, int customBindingType, IAnimationBinding* binding) override
    {
        registrations.push_back(Registration{type, customBindingType, binding});
    }
    bool MapBonesToSkeleton(Component&, const uint32_t*, uint32_t, uint16_t*) override { return false; }
    JobFence& GetAnimatorJobFence(Component&) override { return fence; }

    std::vector<Registration> registrations;
    JobFence fence;
};
