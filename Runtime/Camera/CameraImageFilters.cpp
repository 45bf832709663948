/*
 * Keeps a camera's image filters sorted in two lists. An add takes the filter out of both lists,
 * picks one by stage and inserts at the sorted place, so no separate sort is run.
 */
#include "Runtime/Camera/CameraImageFilters.h"

#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/GameObject.h"

namespace
{
    void RemoveFrom(dynamic_array<ImageFilter>& list, const ImageFilter& filter)
    {
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].behaviour != filter.behaviour || list[i].callback != filter.callback)
                list[kept++] = list[i];
        // Kept entries have slid down over the removed ones in their old order, and this cuts off
        // the leftover tail.
        list.resize_uninitialized(kept);
    }
}

int32_t GetImageFilterComponentIndex(const Behaviour* behaviour)
{
    const GameObject* gameObject = behaviour != nullptr ? behaviour->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(behaviour) : -1;
}

void ImageFilterLists::AddImageFilter(const ImageFilter& filter)
{
    RemoveImageFilter(filter);
    dynamic_array<ImageFilter>& list = filter.stage == 0 ? m_AfterOpaque : m_Final;
    const int32_t index = GetImageFilterComponentIndex(filter.behaviour);
    // From the back: behind the last entry of a lower stage, or of the same stage whose component
    // comes no later.
    size_t position = list.size();
    // Adding stage 1, index 1 to (1, 0), (1, 2), (2, 1) steps past the last two and stops behind
    // (1, 0).
    while (position > 0)
    {
        const ImageFilter& before = list[position - 1];
        if (before.stage < filter.stage || (before.stage == filter.stage && GetImageFilterComponentIndex(before.behaviour) <= index))
            break;
        --position;
    }
    list.insert(list.begin() + position, filter);
}

void ImageFilterLists::RemoveImageFilter(const ImageFilter& filter)
{
    RemoveFrom(m_AfterOpaque, filter);
    RemoveFrom(m_Final, filter);
}
