// The 2D side of the trigger module's tests: a 2D physics scene with one box collider, made in a
// unit of its own (the 2D physics headers cannot share one with the 3D ones).
#include "Modules/Physics2D/Physics2DTestSupport.h"

#include <gtest/gtest.h>

struct TriggerTest2DScene
{
    Physics2DWorld world;
};

TriggerTest2DScene* MakeTriggerTest2DScene(Component*& collider)
{
    TriggerTest2DScene* scene = new TriggerTest2DScene();
    GameObject* flat = scene->world.MakeObject("flat", Vector3f(0, 0, 0));
    collider = scene->world.Add<BoxCollider2D>(flat);
    return scene;
}

void DestroyTriggerTest2DScene(TriggerTest2DScene* scene)
{
    delete scene;
}
