// The showcase's player: each press of "right" moves it one step along x.
using KavriEngine;

public class PlayerMover : MonoBehaviour
{
    // Units per press.
    public float step = 1;

    void Update()
    {
        if (!Input.GetKeyDown("right"))
            return;
        Transform body = transform;
        Vector3 position = body.position;
        position.x += step;
        body.position = position;
        Debug.Log("PlayerMover: moved to x=" + body.position.x, this);
    }
}
