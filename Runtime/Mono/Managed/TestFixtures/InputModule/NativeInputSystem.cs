// A test stand-in for the input system's managed half: its three receivers log what they are
// handed (counts, event headers, discovered devices, update types), and its internal calls are
// reachable from the tests' own methods.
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
        public static void NotifyDeviceDiscovered(ref NativeInputDeviceInfo info)
        {
            TestLog.Add("discovered " + info.deviceId + " " + info.deviceDescriptor);
        }

        public static void NotifyEvents(int eventCount, IntPtr events)
        {
            string line = "events " + eventCount + (events == IntPtr.Zero ? " null" : "");
            int offset = 0;
            for (int i = 0; i < eventCount; ++i)
            {
                uint type = (uint)Marshal.ReadInt32(events, offset);
                int size = Marshal.ReadInt32(events, offset + 4);
                int device = Marshal.ReadInt32(events, offset + 8);
                line += " " + (char)(type >> 24) + (char)((type >> 16) & 0xFF) + (char)((type >> 8) & 0xFF) + (char)(type & 0xFF) + "/" + size + "/" + device;
                if (size >= 24)
                    line += "/" + Marshal.ReadInt32(events, offset + 20);
                offset += size;
            }
            TestLog.Add(line);
        }

        public static void NotifyUpdate(int updateType)
        {
            TestLog.Add("update " + updateType);
        }

        public static extern double zeroEventTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern bool hasDeviceDiscoveredCallback
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendInput(IntPtr inputEvent);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int SendOutput(int deviceId, int code, int sizeInBytes, IntPtr data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetControlConfiguration(int deviceId, int controlIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPollingFrequencyInternal(float hertz);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendEvents();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Update(int updateType);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ReportNewInputDevice(string descriptor);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReportInputDeviceDisconnect(int deviceId);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReportInputDeviceReconnect(int deviceId);
    }

    // What the tests run from managed code: events and devices sent through the internal calls.
    public static class NativeInputScripting
    {
        static void Send(uint type, int size, int device, int payload)
        {
            IntPtr buffer = Marshal.AllocHGlobal(Math.Max(size, 24));
            for (int i = 0; i < Math.Max(size, 24); ++i)
                Marshal.WriteByte(buffer, i, 0);
            Marshal.WriteInt32(buffer, 0, (int)type);
            Marshal.WriteInt32(buffer, 4, size);
            Marshal.WriteInt32(buffer, 8, device);
            if (size >= 24)
                Marshal.WriteInt32(buffer, 20, payload);
            NativeInputSystem.SendInput(buffer);
            Marshal.FreeHGlobal(buffer);
        }

        public static void SendAndReport()
        {
            NativeInputSystem.hasDeviceDiscoveredCallback = true;
            int first = NativeInputSystem.ReportNewInputDevice("{\"type\":\"Script\"}");
            int second = NativeInputSystem.ReportNewInputDevice(null);
            TestLog.Add("ids " + first + " " + second);
            Send(0x53435254, 24, first, 7);
            // Shorter than a header, and longer than any event: dropped.
            Send(0x53435254, 19, first, 0);
            Send(0x53435254, 257, first, 0);
            NativeInputSystem.ReportInputDeviceDisconnect(second);
            NativeInputSystem.ReportInputDeviceDisconnect(second + 1);
            TestLog.Add("output " + NativeInputSystem.SendOutput(first, 1, 0, IntPtr.Zero));
            TestLog.Add("configuration " + (NativeInputSystem.GetControlConfiguration(first, 0) == null ? "null" : "text"));
            NativeInputSystem.SetPollingFrequencyInternal(60.0f);
            NativeInputSystem.SendEvents();
            NativeInputSystem.Update(3);
            TestLog.Add("zero " + (NativeInputSystem.zeroEventTime >= 0.0));
        }
    }
}
