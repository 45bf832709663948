// PlayableDirector: the component that instantiates a playable asset into a graph of its own,
// binds the graph's outputs to scene objects and drives the graph's play state from its lifecycle,
// from scripts and from its own end check in the late update.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Playables/ExposedReferenceTable.h"
#include "Runtime/Playables/PlayableHandles.h"
#include "Runtime/Scene/BackReferenceList.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class AudioSource;
class Animator;
class PlayableGraph;
class RenderTexture;

// Key object (what an output names as its reference object) to the scene object it drives.
struct DirectorGenericBinding
{
    PPtr<Object> key;
    PPtr<Object> value;

    static const char* GetTypeString() { return "DirectorGenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(key, "key");
        transfer.Transfer(value, "value");
    }
};

enum DirectorWrapMode : int32_t
{
    kDirectorWrapHold = 0,
    kDirectorWrapLoop = 1,
    kDirectorWrapNone = 2,
};

enum DirectorPlayState : int32_t
{
    kDirectorPaused = 0,
    kDirectorPlaying = 1,
};

inline constexpr char kNullPlayableOnInstantiateMessage[] = "PlayableAsset returned a null Playable on Instantiate";
inline constexpr char kRebuildWhileEvaluatingMessage[] = "PlayableDirector::RebuildGraph can not be called while the graph is being evaluated.";

class PlayableDirector : public Behaviour
{
public:
    explicit PlayableDirector(MemLabel label);
    ~PlayableDirector() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void CheckConsistency() override;
    void Deactivate(int deactivationMode) override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // --- Playback ---
    void Play();
    void Pause();
    void Resume();
    void Stop();
    void Evaluate();
    void EvaluateNextFrame();
    void RebuildGraph();
    void ProcessPendingGraphChanges();
    int32_t GetPlayState() const;

    double GetTime() const;
    void SetTime(double time);
    double GetInitialTime() const { return m_InitialTime; }
    void SetInitialTime(double time);
    double GetDuration() const;
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode);
    int32_t GetUpdateMode() const { return m_DirectorUpdateMode; }
    // An existing graph keeps its mode until it is rebuilt.
    void SetUpdateMode(int32_t mode);
    bool GetPlayOnAwake() const { return m_InitialState == kDirectorPlaying; }
    void SetPlayOnAwake(bool playOnAwake) { m_InitialState = playOnAwake ? kDirectorPlaying : kDirectorPaused; }
    int32_t GetRequestedState() const { return m_RequestedState; }
    int32_t GetPlayableAssetInstanceID() const { return m_PlayableAsset.GetInstanceID(); }
    // The old graph is destroyed first; null stores 0.
    void SetPlayableAsset(Object* asset);
    const PlayableGraphHandle& GetGraphHandle() const { return m_Graph; }
    const PlayableHandle& GetPlayableHandle() const { return m_Playable; }

    // --- Scene bindings ---
    // A null key does nothing; an existing key gets the new value.
    void SetGenericBinding(Object* key, Object* value);
    Object* GetGenericBinding(Object* key) const;
    bool HasGenericBinding(Object* key) const;
    const dynamic_array<DirectorGenericBinding>& GetSceneBindings() const { return m_SceneBindings; }
    // Every output of the graph to its bound scene object, by output kind; the Animators given to
    // animation outputs are linked both ways, the links of the previous call dropped first.
    void ApplyBindings();
    const BackReferenceList& GetBoundAnimators() const { return m_BoundAnimators; }

    // --- Exposed references ---
    void SetReferenceValue(int32_t nameID, Object* value) { m_ExposedReferences.Set(nameID, value); }
    Object* GetReferenceValue(int32_t nameID, bool& found) const { return m_ExposedReferences.Get(nameID, found); }
    void ClearReferenceValue(int32_t nameID) { m_ExposedReferences.Clear(nameID); }
    const ExposedReferenceTable& GetExposedReferences() const { return m_ExposedReferences; }

    void BuildGraph();
    void DestroyGraph();

    // The message handler of "OnDidDeleteMotion".
    static void InitializeClass();

private:
    PlayableGraph* GetGraph() const { return m_Graph.ResolveOrNull(); }
    bool IsGameObjectActive() const;
    bool IsFinished() const;
    void FinishedCheck();
    void Reset();
    // Time and play state kept from the graph before it goes or stops.
    void SaveGraphState();
    PlayableHandle InstantiateRootPlayable(PlayableGraph& graph, double& duration);
    int32_t FindBinding(int32_t keyInstanceID) const;
    Object* LookUpBinding(int32_t keyInstanceID, bool& found) const;
    void ConvertSceneReferences(const void* references);
    template<typename TransferFunction>
    void TransferExposedReferences(TransferFunction& transfer);

    PPtr<Object> m_PlayableAsset;
    int32_t m_InitialState;
    int32_t m_WrapMode;
    int32_t m_DirectorUpdateMode;
    dynamic_array<DirectorGenericBinding> m_SceneBindings;
    double m_InitialTime;
    double m_Time;
    int32_t m_RequestedState;
    PlayableGraphHandle m_Graph;
    PlayableHandle m_Playable;
    ExposedReferenceTable m_ExposedReferences;
    BackReferenceList m_BoundAnimators;
    BehaviourListNode m_LateUpdateNode;
};
