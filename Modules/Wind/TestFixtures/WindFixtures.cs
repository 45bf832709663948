// Scripts of the wind runtime tests: a zone's properties read and written as a game script does.
using KavriEngine;

namespace KavriTest.Wind
{
    public static class WindFixtures
    {
        public static void ReadNullRadius()
        {
            WindZone zone = null;
            Debug.Log(zone.radius);
        }

        public static void WriteNullMain()
        {
            WindZone zone = null;
            zone.windMain = 2.0f;
        }

        public static void ReadNullMode()
        {
            WindZone zone = null;
            Debug.Log(zone.mode);
        }
    }
}
