// The walker's script in the carving scene: once the resting crate has carved its hole (a few
// frames in), sends the agent to the front of the coin, says how many corners its path has once
// the path is there, says "Arrived" once it has no path pending and less than 5 cm to go, and
// quits the player after a number of frames.
using System.Globalization;
using KavriEngine;
using KavriEngine.AI;

public class WalkAroundCrate : MonoBehaviour
{
    public float coinX = 4.0F;
    public float coinZ = 0.0F;
    public float approach = 0.9F;
    public int startFrame = 10;
    public int quitAfter = 400;

    NavMeshAgent m_Agent;
    bool m_Sent;
    bool m_Counted;
    bool m_Arrived;
    int m_Frames;

    void Start()
    {
        m_Agent = (NavMeshAgent)GetComponent(typeof(NavMeshAgent));
    }

    void Update()
    {
        ++m_Frames;
        if (!m_Sent && m_Frames >= startFrame)
        {
            Vector3 front;
            front.x = coinX - approach;
            front.y = 0.0F;
            front.z = coinZ;
            m_Sent = m_Agent.SetDestination(front);
        }
        if (m_Sent && !m_Counted && !m_Agent.pathPending && m_Agent.hasPath)
        {
            m_Counted = true;
            NavMeshPath path = new NavMeshPath();
            m_Agent.CalculatePath(m_Agent.destination, path);
            Debug.Log("Path corners " + path.corners.Length);
        }
        if (m_Sent && !m_Arrived && !m_Agent.pathPending && m_Agent.remainingDistance < 0.05F)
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
