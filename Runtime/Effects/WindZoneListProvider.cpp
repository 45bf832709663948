// The one installed wind list provider.
#include "Runtime/Effects/WindZoneListProvider.h"

#include <atomic>

namespace
{
// Publishes a single provider through an atomic pointer, so installing and reading it need no
// lock. The provider is not owned.
std::atomic<const WindZoneListProvider*> s_WindZoneListProvider{nullptr};
} // namespace

void SetWindZoneListProvider(const WindZoneListProvider* provider)
{
    s_WindZoneListProvider.store(provider);
}

const WindZoneListProvider* GetWindZoneListProvider()
{
    return s_WindZoneListProvider.load();
}
