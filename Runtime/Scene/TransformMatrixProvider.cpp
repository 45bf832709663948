// The installed transform matrix interface; read from any thread, so held in an atomic.
#include "Runtime/Scene/TransformMatrixProvider.h"

#include <atomic>

namespace
{
    std::atomic<TransformMatrixProvider*> s_TransformMatrixProvider{nullptr};
}

void SetTransformMatrixProvider(TransformMatrixProvider* queries)
{
    s_TransformMatrixProvider.store(queries, std::memory_order_release);
}

TransformMatrixProvider* GetTransformMatrixProvider()
{
    return s_TransformMatrixProvider.load(std::memory_order_acquire);
}
