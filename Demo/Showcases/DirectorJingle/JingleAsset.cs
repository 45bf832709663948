// The director's asset: one clip playable of the jingle, started half a second into the graph's
// time, into an audio output that targets the owner's source (whose clip it plays; the source
// itself does not play it).
using KavriEngine;
using KavriEngine.Audio;
using KavriEngine.Playables;

public class JingleAsset : PlayableAsset
{
    public double startDelay = 0.5;

    public override Playable MakePlayable(PlayableGraph graph, GameObject owner)
    {
        AudioSource source = owner != null ? owner.GetComponent(typeof(AudioSource)) as AudioSource : null;
        AudioClip clip = source != null ? source.clip : null;
        AudioClipPlayable playable = AudioClipPlayable.Create(graph, clip, false);
        playable.Seek(0.0, startDelay);
        AudioPlayableOutput output = AudioPlayableOutput.Create(graph, "Jingle", source);
        output.SetSourcePlayable(playable);
        KavriEngine.Debug.Log("JingleAsset: created the clip playable of " + (clip != null ? clip.name : "no clip") + " into the output of "
            + (source != null ? source.name : "no source"));
        return playable;
    }
}
