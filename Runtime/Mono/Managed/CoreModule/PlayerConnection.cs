// Messages between the running player and a connected editor or tool.
using System;
using System.Collections.Generic;

namespace KavriEngine.Networking.PlayerConnection
{
    // A message from a connected tool: who sent it and the engine's copy of its bytes.
    public sealed class PlayerMessage
    {
        public int sender;
        public IntPtr data;
    }

    public class PlayerConnection
    {
        static readonly List<int> s_ConnectedPlayers = new List<int>();
        static readonly Dictionary<Guid, Action<PlayerMessage>> s_Handlers = new Dictionary<Guid, Action<PlayerMessage>>();

        public static bool isConnected { get { lock (s_ConnectedPlayers) return s_ConnectedPlayers.Count > 0; } }

        public static void Register(Guid messageId, Action<PlayerMessage> callback)
        {
            lock (s_Handlers)
            {
                Action<PlayerMessage> existing;
                s_Handlers.TryGetValue(messageId, out existing);
                s_Handlers[messageId] = existing + callback;
            }
        }

        static void ConnectedCallbackInternal(int playerId)
        {
            lock (s_ConnectedPlayers)
                if (!s_ConnectedPlayers.Contains(playerId))
                    s_ConnectedPlayers.Add(playerId);
        }

        static void DisconnectedCallback(int playerId)
        {
            lock (s_ConnectedPlayers)
                s_ConnectedPlayers.Remove(playerId);
        }

        // The message id arrives as its two 64-bit halves, high half first.
        static void MessageCallbackInternal(IntPtr data, ulong messageIdHigh, ulong messageIdLow, string playerId)
        {
            byte[] bytes = new byte[16];
            for (int i = 0; i < 8; i++)
            {
                bytes[i] = (byte)(messageIdHigh >> (8 * i));
                bytes[8 + i] = (byte)(messageIdLow >> (8 * i));
            }
            Guid messageId = new Guid(bytes);
            Action<PlayerMessage> handler;
            lock (s_Handlers)
                s_Handlers.TryGetValue(messageId, out handler);
            if (handler == null)
                return;
            int sender;
            int.TryParse(playerId, out sender);
            handler(new PlayerMessage { sender = sender, data = data });
        }
    }
}
