// A script filter played as its source's generator: OnAudioFilterRead runs on the mixer thread
// and writes an 880 Hz sine at a tenth of full scale into every channel of each block.
using System;
using KavriEngine;

public class AudioSourcesHum : MonoBehaviour
{
    public double frequency = 880.0;
    public float amplitude = 0.1f;

    double m_Phase;
    // Read on the mixer thread: set before the first block from the main thread.
    double m_Step = 880.0 * 2.0 * Math.PI / 48000.0;

    void Awake()
    {
        int rate = AudioSettings.outputSampleRate;
        if (rate > 0)
            m_Step = frequency * 2.0 * Math.PI / rate;
    }

    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i + channels <= data.Length; i += channels)
        {
            float value = (float)(amplitude * Math.Sin(m_Phase));
            for (int c = 0; c < channels; ++c)
                data[i + c] = value;
            m_Phase += m_Step;
            if (m_Phase > 2.0 * Math.PI)
                m_Phase -= 2.0 * Math.PI;
        }
    }
}
