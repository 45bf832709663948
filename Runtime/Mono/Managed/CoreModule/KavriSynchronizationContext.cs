// The main thread's synchronization context: work posted from any thread (await continuations)
// runs on the main thread when the engine calls ExecuteTasks once per frame.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Threading;

namespace KavriEngine
{
    internal sealed class KavriSynchronizationContext : SynchronizationContext
    {
        // Shared by the context and its copies: they all feed the one main thread.
        sealed class Inbox
        {
            internal readonly object gate = new object();
            internal readonly List<Posted> pending = new List<Posted>();
            internal readonly int mainThread;

            internal Inbox(int mainThread)
            {
                this.mainThread = mainThread;
            }
        }

        struct Posted
        {
            internal SendOrPostCallback callback;
            internal object state;
            // Set when a sender waits for the work to have run.
            internal ManualResetEvent done;
        }

        readonly Inbox m_Inbox;

        KavriSynchronizationContext(Inbox inbox)
        {
            m_Inbox = inbox;
        }

        public override void Post(SendOrPostCallback callback, object state)
        {
            lock (m_Inbox.gate)
                m_Inbox.pending.Add(new Posted { callback = callback, state = state });
        }

        // On the main thread the work runs at once: waiting for the next frame would never end.
        public override void Send(SendOrPostCallback callback, object state)
        {
            if (Thread.CurrentThread.ManagedThreadId == m_Inbox.mainThread)
            {
                callback(state);
                return;
            }
            using (ManualResetEvent done = new ManualResetEvent(false))
            {
                lock (m_Inbox.gate)
                    m_Inbox.pending.Add(new Posted { callback = callback, state = state, done = done });
                done.WaitOne();
            }
        }

        public override SynchronizationContext CreateCopy()
        {
            return new KavriSynchronizationContext(m_Inbox);
        }

        // Runs what was posted before the call; what the work posts waits for the next call. Work
        // that throws does not keep the rest from running, nor a waiting sender from going on:
        // the first exception is rethrown once the batch is done.
        void RunPosted()
        {
            Posted[] batch;
            lock (m_Inbox.gate)
            {
                if (m_Inbox.pending.Count == 0)
                    return;
                batch = m_Inbox.pending.ToArray();
                m_Inbox.pending.Clear();
            }
            Exception first = null;
            for (int i = 0; i < batch.Length; i++)
            {
                Posted work = batch[i];
                try
                {
                    work.callback(work.state);
                }
                catch (Exception exception)
                {
                    if (first == null)
                        first = exception;
                }
                finally
                {
                    if (work.done != null)
                        work.done.Set();
                }
            }
            if (first != null)
                throw new TargetInvocationException(first);
        }

        static void InitializeSynchronizationContext()
        {
            if (Current == null)
                SetSynchronizationContext(new KavriSynchronizationContext(new Inbox(Thread.CurrentThread.ManagedThreadId)));
        }

        static void ExecuteTasks()
        {
            KavriSynchronizationContext context = Current as KavriSynchronizationContext;
            if (context != null)
                context.RunPosted();
        }
    }
}
