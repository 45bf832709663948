// Speech recognition events. The player has no recogniser of its own; the engine side raises
// these when a platform source delivers results, and scripts receive them through these events.
using System;

namespace KavriEngine.Windows.Speech
{
    public enum RecognitionConfidence
    {
        High = 0,
        Medium = 1,
        Low = 2,
        Rejected = 3
    }

    // Why a dictation session ended.
    public enum DictationEnd
    {
        Finished = 0,
        PoorAudio = 1,
        Cancelled = 2,
        TimedOut = 3,
        PausedTooLong = 4,
        NetworkFailed = 5,
        NoMicrophone = 6,
        Unknown = 7
    }

    public enum SpeechFailure
    {
        None = 0,
        UnsupportedTopicLanguage = 1,
        GrammarLanguageMismatch = 2,
        GrammarDidNotCompile = 3,
        PoorAudio = 4,
        PausedTooLong = 5,
        TimedOut = 6,
        NetworkFailed = 7,
        NoMicrophone = 8,
        Unknown = 9
    }

    public enum SpeechStatus
    {
        Stopped = 0,
        Running = 1,
        Failed = 2
    }

    // One semantic key of a recognised phrase with its values.
    public struct SemanticMeaning
    {
        public string key;
        public string[] values;
    }

    public struct RecognizedPhrase
    {
        public readonly string text;
        public readonly RecognitionConfidence confidence;
        public readonly SemanticMeaning[] meanings;
        public readonly DateTime start;
        public readonly TimeSpan length;

        internal RecognizedPhrase(string text, RecognitionConfidence confidence, SemanticMeaning[] meanings, DateTime start, TimeSpan length)
        {
            this.text = text;
            this.confidence = confidence;
            this.meanings = meanings;
            this.start = start;
            this.length = length;
        }
    }

    public sealed class DictationRecognizer : IDisposable
    {
        IntPtr m_Recognizer;

        public event Action<string> hypothesis;
        public event Action<string, RecognitionConfidence> result;
        public event Action<DictationEnd> ended;
        public event Action<string, int> failed;

        public bool isActive { get { return m_Recognizer != IntPtr.Zero; } }

        public void Dispose()
        {
            m_Recognizer = IntPtr.Zero;
        }

        void DictationRecognizer_InvokeHypothesisGeneratedEvent(string keywords)
        {
            Action<string> handler = hypothesis;
            if (handler != null)
                handler(keywords);
        }

        void DictationRecognizer_InvokeResultGeneratedEvent(string keywords, RecognitionConfidence minimumConfidence)
        {
            Action<string, RecognitionConfidence> handler = result;
            if (handler != null)
                handler(keywords, minimumConfidence);
        }

        void DictationRecognizer_InvokeCompletedEvent(DictationEnd cause)
        {
            Action<DictationEnd> handler = ended;
            if (handler != null)
                handler(cause);
        }

        void DictationRecognizer_InvokeErrorEvent(string error, int hresult)
        {
            Action<string, int> handler = failed;
            if (handler != null)
                handler(error, hresult);
        }
    }

    public static class PhraseRecognitionSystem
    {
        public static event Action<SpeechFailure> failed;
        public static event Action<SpeechStatus> statusChanged;

        static void PhraseRecognitionSystem_InvokeErrorEvent(SpeechFailure errorCode)
        {
            Action<SpeechFailure> handler = failed;
            if (handler != null)
                handler(errorCode);
        }

        static void PhraseRecognitionSystem_InvokeStatusChangedEvent(SpeechStatus status)
        {
            Action<SpeechStatus> handler = statusChanged;
            if (handler != null)
                handler(status);
        }
    }

    public abstract class PhraseRecognizer : IDisposable
    {
        protected IntPtr m_Recognizer;

        public event Action<RecognizedPhrase> recognized;

        public void Dispose()
        {
            m_Recognizer = IntPtr.Zero;
        }

        // The start arrives as a file time, the length as a tick count.
        void InvokePhraseRecognizedEvent(string text, RecognitionConfidence confidence, SemanticMeaning[] semanticMeanings,
            long phraseStartFileTime, long phraseDurationTicks)
        {
            Action<RecognizedPhrase> handler = recognized;
            if (handler != null)
                handler(new RecognizedPhrase(text, confidence, semanticMeanings, DateTime.FromFileTime(phraseStartFileTime),
                    TimeSpan.FromTicks(phraseDurationTicks)));
        }

        // keys: count pointers to NUL-terminated UTF-16 keys; valueSizes: how many values each key
        // has; values: the pointers to all values (UTF-16 too), key by key.
        static unsafe SemanticMeaning[] MarshalSemanticMeaning(IntPtr keys, IntPtr values, IntPtr valueSizes, int valueCount)
        {
            SemanticMeaning[] meanings = new SemanticMeaning[valueCount];
            IntPtr* keyTexts = (IntPtr*)keys.ToPointer();
            IntPtr* valueTexts = (IntPtr*)values.ToPointer();
            int* sizes = (int*)valueSizes.ToPointer();
            int next = 0;
            for (int i = 0; i < valueCount; i++)
            {
                string[] entries = new string[sizes[i]];
                for (int j = 0; j < entries.Length; j++)
                    entries[j] = new string((char*)valueTexts[next + j].ToPointer());
                next += entries.Length;
                meanings[i] = new SemanticMeaning { key = new string((char*)keyTexts[i].ToPointer()), values = entries };
            }
            return meanings;
        }
    }
}
