// The trail ordering sort: the engine's two-sided introsort over the three-word records.
#include "Modules/ParticleSystem/ParticleTrailOrder.h"

#include "Runtime/Utilities/IntroSort.h"

void SortTrailParticles(TrailOrderRecord* first, TrailOrderRecord* end, int32_t budget)
{
    if (end - first < 2)
        return;
    IntroSort<kIntroSortTwoWay>(first, end, int(budget), TrailOrderBefore);
}
