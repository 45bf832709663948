// Copy-on-write under threads: a render-thread stand-in holds state blocks and reads them while
// the main thread keeps changing the material; a held block never changes.
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"

#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

TEST(MaterialStateBlockThreads, HeldBlocksKeepTheirValuesWhileTheMaterialChanges)
{
    TestShaders scope;
    TestShaderRecipe recipe;
    recipe.floats = {{"_Threaded", 0.0f}};
    Material* material = scope.MakeMaterial(scope.MakeShader("Test/Threads", recipe));
    const int32_t name = PropertyID("_Threaded");

    struct Held
    {
        MaterialStateBlock* block;
        float expected;
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Held> queue;
    bool done = false;
    std::atomic<int> mismatches{0};
    std::atomic<int> checked{0};

    // The stand-in reads each handed block a few times, then releases it.
    std::thread renderThread([&] {
        for (;;)
        {
            Held held;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return done || !queue.empty(); });
                if (queue.empty())
                    return;
                held = queue.front();
                queue.pop_front();
            }
            for (int pass = 0; pass < 3; ++pass)
            {
                const PropertySheet& sheet = held.block->sheet;
                const int entry = sheet.FindEntry(name, kPropertyKindFloat);
                if (entry < 0 || sheet.GetFloatAt(entry) != held.expected)
                    ++mismatches;
            }
            ++checked;
            held.block->Release();
        }
    });

    const int kFrames = 400;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        const float value = float(frame);
        material->SetFloat(name, value);
        MaterialStateBlock* block = material->AcquireStateBlock();
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(Held{block, value});
        }
        ready.notify_one();
        // Changed while the stand-in may still hold the block: the material copies first.
        material->SetFloat(name, value + 0.5f);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ready.notify_one();
    renderThread.join();
    EXPECT_EQ(kFrames, checked.load());
    EXPECT_EQ(0, mismatches.load());
    EXPECT_EQ(1, material->PeekStateBlock()->GetRefCount());
}
