#include "Runtime/Camera/CameraImageFilters.h"

void ImageFilterList::Add(const ImageFilter& filter)
{
    for (ImageFilter& listed : m_Filters)
        if (listed.behaviour == filter.behaviour && listed.callback == filter.callback)
        {
            listed = filter;
            return;
        }
    m_Filters.push_back(filter);
}

void ImageFilterList::Remove(const ImageFilter& filter)
{
    for (size_t i = 0; i < m_Filters.size(); ++i)
        if (m_Filters[i].behaviour == filter.behaviour && m_Filters[i].callback == filter.callback)
        {
            m_Filters.erase(m_Filters.begin() + i);
            return;
        }
}
