// The installed transform matrix interface; read from any thread, so held in an atomic.
#include "Runtime/Scene/TransformMatrixQueries.h"

#include <atomic>

namespace
{
    std::atomic<TransformMatrixQueries*> s_TransformMatrixQueries{nullptr};
}

void SetTransformMatrixQueries(TransformMatrixQueries* queries)
{
    s_TransformMatrixQueries.store(queries, std::memory_order_release);
}

TransformMatrixQueries* GetTransformMatrixQueries()
{
    return s_TransformMatrixQueries.load(std::memory_order_acquire);
}
