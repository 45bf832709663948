// The showcase's own receiver in the input system's place: it asks for discovered devices at its
// first update and logs each device it is handed and each key event of the keyboard.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KavriEngine;

namespace KavriEngineInternal.Input
{
    public struct NativeInputDeviceInfo
    {
        public int deviceId;
        public string deviceDescriptor;
    }

    public static class NativeInputSystem
    {
        const uint kKeyDown = 0x4B455944;
        const uint kKeyUp = 0x4B455955;
        static bool s_Asked;

        public static extern bool hasDeviceDiscoveredCallback
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static void NotifyDeviceDiscovered(ref NativeInputDeviceInfo info)
        {
            Debug.Log("NativeInputSystem: device " + info.deviceId + " " + info.deviceDescriptor);
        }

        public static void NotifyEvents(int eventCount, IntPtr events)
        {
            int offset = 0;
            for (int i = 0; i < eventCount; ++i)
            {
                uint type = (uint)Marshal.ReadInt32(events, offset);
                int size = Marshal.ReadInt32(events, offset + 4);
                int device = Marshal.ReadInt32(events, offset + 8);
                if (type == kKeyDown || type == kKeyUp)
                    Debug.Log("NativeInputSystem: " + (type == kKeyDown ? "KEYD" : "KEYU") + " device " + device + " key " + Marshal.ReadInt32(events, offset + 20));
                offset += size;
            }
        }

        public static void NotifyUpdate(int updateType)
        {
            if (s_Asked)
                return;
            s_Asked = true;
            hasDeviceDiscoveredCallback = true;
            Debug.Log("NativeInputSystem: first update " + updateType);
        }
    }
}
