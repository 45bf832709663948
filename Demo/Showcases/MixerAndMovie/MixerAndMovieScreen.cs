// Plays the movie that the screen's material shows, and says so once it runs.
using KavriEngine;

public class MixerAndMovieScreen : MonoBehaviour
{
    MovieTexture m_Movie;

    void Start()
    {
        Renderer screen = (Renderer)GetComponent(typeof(Renderer));
        m_Movie = screen.sharedMaterial.mainTexture as MovieTexture;
        if (m_Movie == null)
        {
            Debug.LogError("MixerAndMovie: the screen's material shows no movie");
            return;
        }
        m_Movie.Play();
        Debug.Log("MixerAndMovie: the movie plays (loop " + m_Movie.loop + ", " + m_Movie.width + " x " + m_Movie.height + ")");
    }
}
