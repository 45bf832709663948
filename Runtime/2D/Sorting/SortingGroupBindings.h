// The sorting group's internal calls (the core group kCoreInternalCallsSortingGroup).
#pragma once

void RegisterSortingGroupBindings();
