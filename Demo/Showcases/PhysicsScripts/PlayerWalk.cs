// Walks the player's character controller along +x at 1 m/s for a number of frames, then says
// where it started and where it stopped.
using System.Globalization;
using KavriEngine;

public class PlayerWalk : MonoBehaviour
{
    public int firstFrame = 101;
    public int frames = 50;

    CharacterController m_Controller;
    Vector3 m_Start;
    int m_Frames;

    static string Format(Vector3 v)
    {
        return v.x.ToString("F4", CultureInfo.InvariantCulture) + " " + v.y.ToString("F4", CultureInfo.InvariantCulture) + " " +
            v.z.ToString("F4", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        m_Controller = (CharacterController)GetComponent(typeof(CharacterController));
        if (m_Controller == null)
            Debug.LogError("PhysicsScripts: the player has no character controller");
    }

    void Update()
    {
        ++m_Frames;
        if (m_Controller == null || m_Frames >= firstFrame + frames)
            return;
        Vector3 speed;
        // Standing still until the walk: SimpleMove keeps a body that is not yet grounded at its
        // last ground speed, so the player settles on the ground first.
        if (m_Frames < firstFrame)
        {
            speed.x = 0.0F;
            speed.y = 0.0F;
            speed.z = 0.0F;
            m_Controller.SimpleMove(speed);
            if (m_Frames == firstFrame - 1)
                m_Start = transform.position;
            return;
        }
        speed.x = 1.0F;
        speed.y = 0.0F;
        speed.z = 0.0F;
        m_Controller.SimpleMove(speed);
        if (m_Frames == firstFrame + frames - 1)
            Debug.Log("PhysicsScripts: the player walked from " + Format(m_Start) + " to " + Format(transform.position) +
                (m_Controller.isGrounded ? ", grounded" : ", in the air"));
    }
}
