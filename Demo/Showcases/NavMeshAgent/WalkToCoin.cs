// The walker's script: sends its navigation agent to the front of the coin when it starts, says
// "Arrived" once the agent has no path pending and less than 5 cm to go, and quits the player
// after a number of frames.
using System.Globalization;
using KavriEngine;
using KavriEngine.AI;

public class WalkToCoin : MonoBehaviour
{
    public float coinX = 4.0F;
    public float coinZ = 0.0F;
    public float approach = 0.9F;
    public int quitAfter = 300;

    NavMeshAgent m_Agent;
    bool m_Arrived;
    int m_Frames;

    void Start()
    {
        m_Agent = (NavMeshAgent)GetComponent(typeof(NavMeshAgent));
        // The front of the coin is the side facing the walker's start.
        Vector3 front;
        front.x = coinX - approach;
        front.y = 0.0F;
        front.z = coinZ;
        bool accepted = m_Agent.SetDestination(front);
        Debug.Log("NavMeshAgent: walking to " + front.x.ToString("F2", CultureInfo.InvariantCulture) + " " + accepted);
    }

    void Update()
    {
        ++m_Frames;
        if (!m_Arrived && !m_Agent.pathPending && m_Agent.remainingDistance < 0.05F)
        {
            m_Arrived = true;
            Vector3 p = transform.position;
            Debug.Log("Arrived at " + p.x.ToString("F2", CultureInfo.InvariantCulture) + " " + p.z.ToString("F2", CultureInfo.InvariantCulture) +
                " after " + m_Frames + " frames");
        }
        if (m_Frames == quitAfter)
            Application.Quit();
    }
}
