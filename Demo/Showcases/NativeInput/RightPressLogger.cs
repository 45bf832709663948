// The legacy path beside the native one: each press of "right" the input manager reports.
using KavriEngine;

public class RightPressLogger : MonoBehaviour
{
    int m_Presses;

    void Update()
    {
        if (!Input.GetKeyDown("right"))
            return;
        ++m_Presses;
        Debug.Log("RightPressLogger: legacy right press " + m_Presses, this);
    }
}
