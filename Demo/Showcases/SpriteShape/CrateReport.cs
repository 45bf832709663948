// Says where the crate rests once the read-back frame has come, and quits the player a few frames
// after it (the read-back frame is 200).
using System.Globalization;
using KavriEngine;

public class CrateReport : MonoBehaviour
{
    public int reportFrame = 200;
    public int quitFrame = 210;

    int m_Counted;

    void Update()
    {
        ++m_Counted;
        if (m_Counted == reportFrame)
            Debug.Log("Crate rests at " + transform.position.x.ToString("F4", CultureInfo.InvariantCulture) + " " +
                transform.position.y.ToString("F4", CultureInfo.InvariantCulture));
        if (m_Counted == quitFrame)
            Application.Quit();
    }
}
