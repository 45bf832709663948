// Scripts of the legacy particle runtime tests: emitters and animators driven as a game script
// does, and the calls' answers to destroyed components and bad arrays.
using KavriEngine;

namespace KavriTest.ParticlesLegacy
{
    public static class ParticlesLegacyFixtures
    {
        static Vector3 V(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        static Color C(float r, float g, float b, float a)
        {
            Color c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = a;
            return c;
        }

        public static void ReadDestroyedEmitter()
        {
            Debug.Log(new EllipsoidParticleEmitter().minSize);
        }

        public static void FourColorsOnDestroyedAnimator()
        {
            new ParticleAnimator().colorAnimation = new Color[4];
        }

        public static void NullColorsOnDestroyedAnimator()
        {
            new ParticleAnimator().colorAnimation = null;
        }

        public static void Drive(ParticleEmitter emitter)
        {
            emitter.minEnergy = -1.0f;
            emitter.angularVelocity = -90.0f;
            emitter.rndAngularVelocity = -5.0f;
            emitter.worldVelocity = V(1, 2, 3);
            emitter.Emit(-1);
            emitter.Emit(V(4, 5, 6), V(0, 1, 0), 0.5f, 2.0f, C(2.0f, 0.5f, -1.0f, 1.0f), 180.0f, 90.0f);
            Particle[] read = emitter.particles;
            if (read.Length != 1 || read[0].rotation < 179.99f || read[0].rotation > 180.01f || read[0].color.r != 1.0f)
                throw new System.Exception("read back " + read.Length);
            read[0].energy = 3.0f;
            read[0].rotation = 90.0f;
            emitter.particles = read;
        }

        public static void ParticlesWithoutTheClass(ParticleEmitter emitter)
        {
            if (emitter.particles != null)
                throw new System.Exception("an array without its element class");
        }

        public static void Animate(ParticleAnimator animator)
        {
            Color[] colors = animator.colorAnimation;
            if (colors.Length != 5)
                throw new System.Exception("colors " + colors.Length);
            colors[2] = C(1.5f, -0.2f, 0.5f, 1.0f);
            animator.colorAnimation = colors;
            animator.autodestruct = true;
            animator.damping = 3.0f;
            animator.force = V(0, -9.5f, 0);
        }
    
        public static void NullTilesOnDestroyedRenderer()
        {
            new ParticleRenderer().uvTiles = null;
        }

        public static void ReadDestroyedRenderer()
        {
            Debug.Log(new ParticleRenderer().lengthScale);
        }

        public static void Render(ParticleRenderer renderer)
        {
            renderer.particleRenderMode = ParticleRenderMode.Stretch;
            renderer.lengthScale = 3.0f;
            renderer.maxParticleSize = -1.0f;
            if (renderer.uvTiles.Length != 0)
                throw new System.Exception("one tile has no table");
            renderer.uvAnimationXTile = 0;
            renderer.uvAnimationYTile = 2;
            renderer.uvAnimationCycles = -2.0f;
            Rect[] tiles = renderer.uvTiles;
            if (tiles.Length != 2 || tiles[0].y != 0.5f || tiles[1].height != 0.5f)
                throw new System.Exception("tiles " + tiles.Length);
            Rect mine = tiles[0];
            mine.x = 0.25f;
            mine.y = 0.0f;
            mine.width = 0.5f;
            mine.height = 1.0f;
            renderer.uvTiles = new Rect[] { mine, mine, mine };
        }
    }
}
