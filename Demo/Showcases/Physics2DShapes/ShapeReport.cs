// Says where its object rests once the read-back frame has come, and quits the player a few
// frames after it (the read-back frame is 200).
using System.Globalization;
using KavriEngine;

public class ShapeReport : MonoBehaviour
{
    public string label = "";
    public int reportFrame = 200;
    public int quitFrame = 210;

    int m_Counted;

    void Update()
    {
        ++m_Counted;
        if (m_Counted == reportFrame)
            Debug.Log(label + " rests at y " + transform.position.y.ToString("F4", CultureInfo.InvariantCulture));
        if (m_Counted == quitFrame)
            Application.Quit();
    }
}
