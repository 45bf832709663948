// The 3D-ray intersection, its line cast and point check from job workers, as the lens flares cast
// them: four jobs of a thousand rays each against the answers the main thread gave for the same
// rays, with automatic syncing off while they run. The same casts also run on plain threads, whose
// joins the race checkers see where they cannot see a job fence.
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace
{
    const int kJobCount = 4;
    const int kRaysPerJob = 1000;

    struct Answer
    {
        int count;
        Collider2D* collider;
        float distance;
        float fraction;
    };

    struct RayRecord
    {
        Vector3f origin;
        Vector3f direction;
        float distance;
        int layerMask;
    };

    Answer Cast(PhysicsManager2D& manager, const RayRecord& ray)
    {
        RaycastHit2D hit{};
        const int count = manager.GetQueries().GetRayIntersection2D(ray.origin, ray.direction, ray.distance, ray.layerMask, nullptr, &hit, 1);
        return Answer{count, count > 0 ? hit.collider : nullptr, hit.distance, hit.fraction};
    }

    struct JobData
    {
        PhysicsManager2D* manager;
        const std::vector<RayRecord>* rays;
        int first;
        std::vector<Answer> answers;
    };

    void CastJob(void* userData)
    {
        JobData& data = *static_cast<JobData*>(userData);
        for (int i = 0; i < kRaysPerJob; ++i)
            data.answers[size_t(i)] = Cast(*data.manager, (*data.rays)[size_t(data.first + i)]);
    }

    // Sixty colliders of three kinds over four layers and depths, an edge across them, and rays
    // through the depths both ways, a fifth of them unbounded and some masked to one layer.
    class RayScene
    {
    public:
        RayScene()
        {
            world.settings->SetGravity(Vector2f(0, 0));
            std::mt19937 random(114);
            std::uniform_real_distribution<float> place(-8.0f, 8.0f);
            std::uniform_real_distribution<float> depth(-6.0f, 6.0f);
            for (int i = 0; i < 60; ++i)
            {
                GameObject* gameObject = world.MakeObject("Thing", Vector3f(place(random), place(random), depth(random)));
                gameObject->SetLayer(uint32_t(i % 4));
                if (i % 3 == 0)
                    world.Add<BoxCollider2D>(gameObject)->SetSize(Vector2f(1.5f, 0.8f));
                else if (i % 3 == 1)
                    world.Add<CircleCollider2D>(gameObject)->SetRadius(0.7f);
                else
                    world.Add<PolygonCollider2D>(gameObject)->CreatePrimitive(6, Vector2f(0.9f, 0.6f), Vector2f(0, 0), true);
            }
            GameObject* line = world.MakeObject("Line", Vector3f(0, 0, 1));
            const Vector2f points[] = {{-8, -8}, {0, 8}, {8, -8}};
            world.Add<EdgeCollider2D>(line)->SetPoints(points, 3);

            for (int i = 0; i < kJobCount * kRaysPerJob; ++i)
            {
                const Vector3f origin(place(random), place(random), i % 2 == 0 ? -10.0f : 10.0f);
                const Vector3f target(place(random), place(random), -origin.z);
                rays.push_back(RayRecord{origin, target - origin, i % 5 == 0 ? __builtin_inff() : 25.0f, i % 7 == 0 ? (1 << (i % 4)) : -1});
            }
            for (const RayRecord& ray : rays)
                expected.push_back(Cast(*world.manager, ray));
            int hits = 0;
            for (const Answer& answer : expected)
                hits += answer.count;
            EXPECT_GT(hits, kJobCount * kRaysPerJob / 4) << "the rays meet the colliders often";
        }

        // As the flares do: one sync first, then nothing syncs while the workers read the world.
        template<typename RunWorkers>
        void CastOnWorkers(RunWorkers runWorkers)
        {
            world.manager->AutoSyncTransforms();
            const bool autoSync = world.manager->GetAutoSyncTransforms();
            world.manager->SetAutoSyncTransforms(false);
            for (int j = 0; j < kJobCount; ++j)
                jobs[j] = JobData{world.manager, &rays, j * kRaysPerJob, std::vector<Answer>(kRaysPerJob)};
            runWorkers(jobs);
            world.manager->SetAutoSyncTransforms(autoSync);
        }

        void ExpectTheMainThreadsAnswers() const
        {
            for (int j = 0; j < kJobCount; ++j)
                for (int i = 0; i < kRaysPerJob; ++i)
                {
                    const Answer& want = expected[size_t(j * kRaysPerJob + i)];
                    const Answer& got = jobs[j].answers[size_t(i)];
                    ASSERT_EQ(want.count, got.count) << "worker " << j << " ray " << i;
                    ASSERT_EQ(want.collider, got.collider) << "worker " << j << " ray " << i;
                    ASSERT_EQ(want.distance, got.distance) << "worker " << j << " ray " << i;
                    ASSERT_EQ(want.fraction, got.fraction) << "worker " << j << " ray " << i;
                }
        }

    private:
        Physics2DWorld world;
        std::vector<RayRecord> rays;
        std::vector<Answer> expected;
        JobData jobs[kJobCount];
    };
}

TEST(Physics2DQueryThreads, RayIntersectionsFromJobWorkersMatchTheMainThreadsAnswers)
{
    CreateJobQueue("Physics2D Query Jobs", "Physics2D Query Worker", kJobCount);
    {
        RayScene scene;
        scene.CastOnWorkers([](JobData* jobs) {
            JobFence fences[kJobCount];
            for (int j = 0; j < kJobCount; ++j)
                ScheduleJob(fences[j], CastJob, &jobs[j], JobFence());
            for (JobFence& fence : fences)
                WaitForJobFence(fence);
        });
        scene.ExpectTheMainThreadsAnswers();
    }
    DestroyJobQueue();
}

TEST(Physics2DQueryThreads, RayIntersectionsFromPlainThreadsMatchTheMainThreadsAnswers)
{
    RayScene scene;
    scene.CastOnWorkers([](JobData* jobs) {
        std::vector<std::thread> threads;
        for (int j = 0; j < kJobCount; ++j)
            threads.emplace_back(CastJob, &jobs[j]);
        for (std::thread& thread : threads)
            thread.join();
    });
    scene.ExpectTheMainThreadsAnswers();
}
