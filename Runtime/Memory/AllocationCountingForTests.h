// Test seam beside MemoryManager::FailAllocationsForTests: how many of the successes it allowed are
// left on the calling thread. Armed with a large count, what a stretch of work took under the
// label is the difference (an allocation counter of one label on one thread).
#pragma once

int GetAllocationSuccessesLeftForTests();
