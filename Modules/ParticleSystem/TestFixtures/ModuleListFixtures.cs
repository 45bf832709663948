// Scripts of the module-struct runtime tests for the slot and list calls: collision planes and
// trigger colliders, sub-emitters and sprites, with what the calls answer to structs without a
// system and to bad indices. Objects found are logged by instance id, none as "null".
using KavriEngine;

namespace KavriTest.ParticleModules
{
    public static class ModuleListFixtures
    {
        static void LogName(Object found)
        {
            TestLog.Add(found == null ? "null" : found.GetInstanceID().ToString());
        }

        public static void Counts()
        {
            TestLog.Add(new ParticleSystem.CollisionModule().maxPlaneCount + " " + new ParticleSystem.TriggerModule().maxColliderCount);
        }

        public static void SetPlane(ParticleSystem system, int index, Transform plane) { system.collision.SetPlane(index, plane); }
        public static void LogPlane(ParticleSystem system, int index) { LogName(system.collision.GetPlane(index)); }
        public static void SetCollider(ParticleSystem system, int index, Component collider) { system.trigger.SetCollider(index, collider); }
        public static void LogCollider(ParticleSystem system, int index) { LogName(system.trigger.GetCollider(index)); }
        public static void DetachedPlane() { LogName(new ParticleSystem.CollisionModule().GetPlane(0)); }
        public static void DetachedCollider() { new ParticleSystem.TriggerModule().SetCollider(0, null); }

        public static void AddSubEmitter(ParticleSystem system, ParticleSystem child, int type, int properties)
        {
            system.subEmitters.AddSubEmitter(child, (ParticleSystemSubEmitterType)type, (ParticleSystemSubEmitterProperties)properties);
        }
        public static void RemoveSubEmitter(ParticleSystem system, int index) { system.subEmitters.RemoveSubEmitter(index); }
        public static void LogSubEmitterCount(ParticleSystem system) { TestLog.Add(system.subEmitters.subEmittersCount.ToString()); }
        public static void LogSubEmitter(ParticleSystem system, int index) { LogName(system.subEmitters.GetSubEmitterSystem(index)); }
        public static void SetSubEmitter(ParticleSystem system, int index, ParticleSystem child) { system.subEmitters.SetSubEmitterSystem(index, child); }
        public static void LogSubEmitterType(ParticleSystem system, int index) { TestLog.Add(((int)system.subEmitters.GetSubEmitterType(index)).ToString()); }
        public static void SetSubEmitterProperties(ParticleSystem system, int index, int properties)
        {
            system.subEmitters.SetSubEmitterProperties(index, (ParticleSystemSubEmitterProperties)properties);
        }
        public static void LogBirth(ParticleSystem system, int index) { LogName(system.subEmitters.GetBirth(index)); }
        public static void SetBirth(ParticleSystem system, int index, ParticleSystem child) { system.subEmitters.SetBirth(index, child); }
        public static void LogDeath(ParticleSystem system, int index) { LogName(system.subEmitters.GetDeath(index)); }
        public static void DetachedRemoveSubEmitter(int index) { new ParticleSystem.SubEmittersModule().RemoveSubEmitter(index); }
        public static void DetachedSubEmitterCount() { TestLog.Add(new ParticleSystem.SubEmittersModule().subEmittersCount.ToString()); }

        public static void AddSprite(ParticleSystem system, Sprite sprite) { system.textureSheetAnimation.AddSprite(sprite); }
        public static void DetachedAddSprite(Sprite sprite) { new ParticleSystem.TextureSheetAnimationModule().AddSprite(sprite); }
        public static void SetSprite(ParticleSystem system, int index, Sprite sprite) { system.textureSheetAnimation.SetSprite(index, sprite); }
        public static void RemoveSprite(ParticleSystem system, int index) { system.textureSheetAnimation.RemoveSprite(index); }
        public static void LogSprite(ParticleSystem system, int index) { LogName(system.textureSheetAnimation.GetSprite(index)); }
        public static void LogSpriteCount(ParticleSystem system) { TestLog.Add(system.textureSheetAnimation.spriteCount.ToString()); }
    }
}
