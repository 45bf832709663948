// The enumerations of the shape, velocity, noise, collision, trigger, sub-emitter, texture-sheet
// and trail module structs; the numbers are the stored settings' own.
namespace KavriEngine
{
    public enum ParticleSystemShapeType
    {
        Sphere = 0, SphereShell = 1, Hemisphere = 2, HemisphereShell = 3, Cone = 4, Box = 5, Mesh = 6, ConeShell = 7, ConeVolume = 8,
        ConeVolumeShell = 9, Circle = 10, CircleEdge = 11, SingleSidedEdge = 12, MeshRenderer = 13, SkinnedMeshRenderer = 14, BoxShell = 15,
        BoxEdge = 16, Donut = 17
    }

    public enum ParticleSystemShapeMultiModeValue { Random = 0, Loop = 1, PingPong = 2, BurstSpread = 3 }
    public enum ParticleSystemMeshShapeType { Vertex = 0, Edge = 1, Triangle = 2 }
    public enum ParticleSystemInheritVelocityMode { Initial = 0, Current = 1 }
    public enum ParticleSystemNoiseQuality { Low = 0, Medium = 1, High = 2 }
    public enum ParticleSystemCollisionType { Planes = 0, World = 1 }
    public enum ParticleSystemCollisionMode { Collision3D = 0, Collision2D = 1 }
    public enum ParticleSystemCollisionQuality { High = 0, Medium = 1, Low = 2 }
    public enum ParticleSystemOverlapAction { Ignore = 0, Kill = 1, Callback = 2 }
    public enum ParticleSystemSubEmitterType { Birth = 0, Collision = 1, Death = 2 }

    [System.Flags]
    public enum ParticleSystemSubEmitterProperties { InheritNothing = 0, InheritEverything = 15, InheritColor = 1, InheritSize = 2, InheritRotation = 4, InheritLifetime = 8 }

    public enum ParticleSystemAnimationMode { Grid = 0, Sprites = 1 }
    public enum ParticleSystemAnimationType { WholeSheet = 0, SingleRow = 1 }

    [System.Flags]
    public enum UVChannelFlags { UV0 = 1, UV1 = 2, UV2 = 4, UV3 = 8 }

    public enum ParticleSystemTrailMode { PerParticle = 0, Ribbon = 1 }
    public enum ParticleSystemTrailTextureMode { Stretch = 0, Tile = 1, DistributePerSegment = 2, RepeatPerSegment = 3 }
}
