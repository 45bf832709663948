/*
 * Evaluates a tree of texture playables for each texture output and puts the result into the
 * output's target. RegisterProcessFunctions enters the static process function, which later
 * receives the outputs, finds the start playable of each, draws its tree depth first and then
 * copies, blits or clears. One frame info is shared by the whole tree walk. Targets are held by
 * instance id and resolved at each use, so a target that has gone simply makes the output skip.
 */
#include "Runtime/Playables/TexturePlayableOutput.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutputTargets.h"
#include "Runtime/Playables/PlayableProcessLists.h"
#include "Runtime/Playables/TexturePlayable.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureCopy.h"

#include <new>

namespace
{
// Inputs are drawn before the playables that read them: every input's tree first, then the
// playable itself when its own play state is playing.
void DrawTextureTree(Playable& playable, PlayableFrameInfo& frame, Playable* parent)
{
    // The recursion overwrites these fields of the shared frame, so they are kept here for the
    // later children and for this playable's own call.
    const float weight = frame.effectiveWeight;
    const float speed = frame.effectiveSpeed;
    const int32_t state = frame.effectivePlayState;
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
    {
        Playable* child = playable.GetInputPlayable(i);
        if (child == nullptr)
            continue;
        const float local = playable.GetInputWeight(i);
        frame.localWeight = local;
        // Weights multiply down the path: a child at 0.5 under a parent with effective weight 0.5
        // is processed with 0.25. Speeds multiply in the same way.
        frame.effectiveWeight = weight * local;
        frame.effectiveSpeed = float(speed * child->GetSpeed());
        // Playing only while every playable from the start down to the child is playing.
        frame.effectivePlayState = state == kPlayStatePlaying && child->GetPlayState() == kPlayStatePlaying ? kPlayStatePlaying : kPlayStatePaused;
        DrawTextureTree(*child, frame, &playable);
    }
    frame.effectiveWeight = weight;
    frame.effectiveSpeed = speed;
    frame.effectivePlayState = state;
    (void)parent;
    // Tests the playable's own state, not the effective one. A paused playable is skipped, though
    // its inputs have already been drawn, and a playing one under a paused parent is still
    // processed.
    if (playable.GetPlayState() == kPlayStatePlaying)
        playable.ProcessFrame(0, frame, 0);
}
} // namespace

void TexturePlayableOutput::OnDestroy()
{
    // A target that no longer exists resolves to null and needs no clearing.
    if (RenderTexture* target = GetTarget())
        ClearRenderTexture(target);
}

MonoClass* TexturePlayableOutput::GetManagedClass() const
{
    return GetCoreScriptingClasses().texturePlayableOutput;
}

bool TexturePlayableOutput::IsManagedTypeOf(MonoClass* klass) const
{
    return (klass != nullptr && klass == GetManagedClass()) || PlayableOutput::IsManagedTypeOf(klass);
}

void TexturePlayableOutput::RegisterProcessFunctions(PlayableProcessLists& lists)
{
    // ProcessTextureOutputs casts its outputs to this class without a check, so only texture
    // outputs may be added with that function.
    lists.Add(ProcessTextureOutputs, 6, this);
}

void TexturePlayableOutput::SetTarget(RenderTexture* texture)
{
    m_Target = texture != nullptr ? texture->GetInstanceID() : 0;
}

RenderTexture* TexturePlayableOutput::GetTarget() const
{
    return ResolveTexturePlayableObject<RenderTexture>(m_Target);
}

void TexturePlayableOutput::ProcessTextureOutputs(dynamic_array<PlayableOutput*>& outputs)
{
    // Indexed afresh each step: a destroyed output becomes null in place.
    for (size_t o = 0; o < outputs.size(); ++o)
    {
        PlayableOutput* output = outputs[o];
        if (output == nullptr || output->IsDestroyPending())
            continue;
        RenderTexture* target = static_cast<TexturePlayableOutput*>(output)->GetTarget();
        if (target == nullptr)
            continue;
        Playable* source = output->GetSourcePlayable();
        if (source == nullptr)
            continue;
        Playable* start = source;
        Playable* parent = nullptr;
        const int32_t port = output->GetSourceInputPort();
        // A valid port selects one input of the source as the start; any other value, such as -1,
        // starts at the source itself. An empty input leaves the target untouched.
        if (port >= 0 && port < source->GetInputCount())
        {
            start = source->GetInputPlayable(port);
            parent = source;
            if (start == nullptr)
                continue;
        }
        // This test is what allows the cast to TexturePlayable after the drawing.
        if (start->GetOutputKind() != kPlayableOutputTexture)
            continue;
        PlayableGraph* graph = output->GetGraph();
        // No path leaves the loop body between BeginBusy and EndBusy; an early continue added
        // there would leave the graph busy.
        graph->BeginBusy();
        PlayableFrameInfo frame = MakeFrameInfo(start->GetLastPreparedFrameId(), graph->GetLastDeltaTime(), 0, 0, kEvaluationUpdate, 0);
        frame.playerData = output->GetUserData();
        frame.rootTime = start->GetTime();
        frame.effectiveSpeed = float(start->GetSpeed());
        frame.effectivePlayState = start->GetPlayState();
        // The tree starts at full weight, even when the start playable hangs on a weighted input
        // of the source.
        frame.effectiveWeight = 1.0f;
        frame.localWeight = 1.0f;
        DrawTextureTree(*start, frame, parent);
        graph->EndBusy();
        // Fetched after the drawing, which may have replaced the texture. A paused start playable
        // is not redrawn, but a texture it kept from an earlier frame is still shown.
        RenderTexture* texture = static_cast<TexturePlayable*>(start)->GetTexture();
        if (texture == nullptr)
            ClearRenderTexture(target);
        else if (texture->GetDataWidth() == target->GetDataWidth() && texture->GetDataHeight() == target->GetDataHeight())
            CopyTexture(texture, target);
        else
            BlitCopyWithoutMaterial(nullptr, texture, target, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }
}

TexturePlayableOutput* CreateTexturePlayableOutput(PlayableGraph& graph, const char* name)
{
    // The object is built by placement new in kMemDirector memory, so it has to be destroyed and
    // freed under that label, not with a plain delete.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(TexturePlayableOutput), 16);
    TexturePlayableOutput* output = new (memory) TexturePlayableOutput(&graph, ComputeOutputNameHash(name));
    graph.AddOutput(*output);
    return output;
}

namespace
{
// The director's scene bindings reach texture outputs through the kind's setter.
void SetTextureOutputTarget(PlayableOutput& output, int32_t targetInstanceID)
{
    // Takes the overload with an id, so the binding is stored without loading the texture. The
    // cast holds because the setter is installed for the texture kind alone.
    static_cast<TexturePlayableOutput&>(output).SetTarget(targetInstanceID);
}

// The setter table is constant-initialised, so installing from a static initialiser is safe.
const bool s_TextureTargetSetterInstalled = (SetPlayableOutputTargetSetter(kPlayableOutputTexture, SetTextureOutputTarget), true);
} // namespace
