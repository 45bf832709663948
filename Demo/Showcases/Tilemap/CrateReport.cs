// Says where the crate rests once the read-back frame has come, and what the tilemap holds, then
// quits the player a few frames after it (the read-back frame is 200).
using System.Globalization;
using KavriEngine;
using KavriEngine.Tilemaps;

public class CrateReport : MonoBehaviour
{
    public int reportFrame = 200;
    public int quitFrame = 210;

    int m_Counted;

    void Update()
    {
        ++m_Counted;
        if (m_Counted == reportFrame)
        {
            Debug.Log("Crate rests at y " + transform.position.y.ToString("F4", CultureInfo.InvariantCulture));
            Tilemap tilemap = (Tilemap)Object.FindObjectsOfType(typeof(Tilemap))[0];
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    Vector3Int cell = new Vector3Int();
                    cell.x = x;
                    cell.y = y;
                    Sprite sprite = tilemap.GetSprite(cell);
                    Debug.Log("Cell " + x + " " + y + " shows " + (sprite != null ? sprite.name : "nothing"));
                }
        }
        if (m_Counted == quitFrame)
            Application.Quit();
    }
}
