// Test support for a module's animated properties: its binding's entries as the table registers
// them, a path's index among them, and a table of writes with the values they read back.
#pragma once

#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace ParticleTest
{
struct BoundModule
{
    explicit BoundModule(ParticleModuleBindingSlot slot)
    {
        EnsureEngineClassesNumbered();
        binding = GetParticleModulePropertyBinding(slot);
        if (binding != nullptr)
            binding->RegisterProperties(entries);
    }
    // -1 when no entry has the path's key.
    int IndexOf(const char* path) const
    {
        for (const auto& entry : entries)
            if (entry.key == int32_t(ComputeCRC32(path, std::strlen(path))))
                return int(entry.index);
        return -1;
    }

    struct Write
    {
        const char* path;
        float written;
        float read;
    };
    // Each write through the binding, then its read.
    void ExpectWrites(ParticleSystem& system, std::initializer_list<Write> writes) const
    {
        for (const Write& w : writes)
        {
            SCOPED_TRACE(w.path);
            const int index = IndexOf(w.path);
            ASSERT_GE(index, 0);
            binding->SetFloatValue(system, index, w.written);
            EXPECT_EQ(w.read, binding->GetFloatValue(system, index));
        }
    }

    const ParticleModulePropertyBinding* binding = nullptr;
    ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
};
} // namespace ParticleTest
