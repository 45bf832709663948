// Test helper: the binding cache for the length of a fixture (the engine's classes numbered first),
// made when no test before made one and released again only then.
#pragma once

#include "Modules/Animation/bindings/BindingCache.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

class ScopedTestBindingCache
{
public:
    ScopedTestBindingCache()
    {
        // The cache's class tables are keyed by the numbered classes.
        EnsureEngineClassesNumbered();
        if (GetBindingCache() == nullptr)
        {
            InitializeBindingCache(nullptr);
            m_Owns = true;
        }
    }
    ~ScopedTestBindingCache()
    {
        if (m_Owns)
            ReleaseBindingCache(nullptr);
    }
    ScopedTestBindingCache(const ScopedTestBindingCache&) = delete;
    ScopedTestBindingCache& operator=(const ScopedTestBindingCache&) = delete;

private:
    bool m_Owns = false;
};
