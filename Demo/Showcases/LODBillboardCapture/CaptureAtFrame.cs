// The LOD and billboard showcase's script: saves a screenshot at the frame that is read back (when a
// camera has drawn) and quits a few frames later, once the writer has had time to finish the file.
using KavriEngine;

public class CaptureAtFrame : MonoBehaviour
{
    public int captureFrame = 200;
    public int frames = 210;

    int m_Counted;
    int m_Rendered;

    void OnEnable() { Camera.renderingStarts += CountRendering; }
    void OnDisable() { Camera.renderingStarts -= CountRendering; }
    void CountRendering(Camera camera) { ++m_Rendered; }

    void Update()
    {
        ++m_Counted;
        if (m_Counted == captureFrame)
        {
            // A run without graphics draws no camera and has no screen to capture.
            if (m_Rendered == 0)
                Debug.Log("CaptureAtFrame: no camera has drawn, no screenshot");
            else
            {
                ScreenCapture.CaptureScreenshot("LODBillboardCapture.png");
                Debug.Log("CaptureAtFrame: screenshot requested at frame " + m_Counted);
            }
        }
        if (m_Counted == frames)
        {
            Debug.Log("CaptureAtFrame: " + frames + " frames drawn, quitting");
            Application.Quit();
        }
    }
}
