// Test helpers for reflection probes: a recording stand-in for the textures and the capture (every
// call logged with the probe's name, which its textures carry), the frame count of the time
// manager's clocks, and probes on active game objects.
#pragma once

#include "Runtime/Graphics/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct FakeProbeTexture
{
    std::string name;
    int32_t size = 0;
    bool mipMaps = false;
    int32_t instanceID = 0;
    bool destroyed = false;
};

class RecordingProbeRender
{
public:
    RecordingProbeRender() : m_Saved(GetReflectionProbeRenderFunctions())
    {
        // Free pairs of earlier tests hold textures of their recorders, which are gone.
        GetReflectionProbeManager().ReleaseFreeRenderTargets(false);
        s_Current = this;
        ReflectionProbeRenderFunctions functions;
        functions.textureID = [](int32_t id) -> uint32_t { return id >= kFirstID || s_Current->IsStaticTexture(id) ? uint32_t(id) + 1000u : 0u; };
        functions.resolveRenderTexture = [](int32_t id) -> RenderTexture* { return s_Current->Resolve(id); };
        functions.blackCubeTextureID = []() -> uint32_t { return 7u; };
        functions.createTexture = [](const ReflectionProbeTextureDesc& desc) -> RenderTexture* {
            FakeProbeTexture& texture = s_Current->Make(desc.name != nullptr ? desc.name : "", desc.size);
            texture.mipMaps = desc.mipMaps;
            s_Current->log.push_back("create " + texture.name + " " + std::to_string(desc.size));
            return reinterpret_cast<RenderTexture*>(&texture);
        };
        functions.destroyTexture = [](RenderTexture* texture) { Fake(texture).destroyed = true; };
        functions.instanceIDOf = [](RenderTexture* texture) { return Fake(texture).instanceID; };
        functions.textureWidth = [](RenderTexture* texture) { return Fake(texture).size; };
        functions.hasMipMaps = [](RenderTexture* texture) { return Fake(texture).mipMaps; };
        functions.renderFaces = [](ReflectionProbeRenderData& targets, const ReflectionProbeCaptureSettings*, uint32_t faceMask, bool) {
            s_Current->log.push_back("faces " + NameOf(targets) + " " + std::to_string(faceMask) + (s_Current->BlackCubes() ? " black" : ""));
            if (s_Current->onRender)
                s_Current->onRender();
        };
        functions.convolve = [](ReflectionProbeRenderData& targets, bool, uint32_t, int32_t first, int32_t count, bool finalize) {
            s_Current->log.push_back("convolve " + NameOf(targets) + " " + std::to_string(first) + " " + std::to_string(count) + (finalize ? " final" : ""));
        };
        functions.blend = [](RenderTexture*, RenderTexture* destination) {
            s_Current->log.push_back("blend into " + std::to_string(Fake(destination).instanceID));
        };
        SetReflectionProbeRenderFunctions(&functions);
    }
    ~RecordingProbeRender()
    {
        GetReflectionProbeManager().ReleaseFreeRenderTargets(true);
        SetReflectionProbeRenderFunctions(&m_Saved);
        s_Current = nullptr;
    }

    // A texture that stands for a live render texture (a refresh target) of the given width.
    FakeProbeTexture& MakeTarget(int32_t width) { return Make("target", width); }
    // An instance id the device knows that is no render texture (a baked cube).
    void AddStaticTexture(int32_t instanceID) { m_Static.push_back(instanceID); }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    size_t CreatedCount() const { return m_Textures.size(); }

    std::vector<std::string> log;
    std::function<void()> onRender;

private:
    static constexpr int32_t kFirstID = 50000;
    static inline RecordingProbeRender* s_Current = nullptr;
    ReflectionProbeRenderFunctions m_Saved;
    std::deque<FakeProbeTexture> m_Textures;
    std::vector<int32_t> m_Static;

    static FakeProbeTexture& Fake(RenderTexture* texture) { return *reinterpret_cast<FakeProbeTexture*>(texture); }
    // The probe holding the pair (pairs pass from probe to probe by their shape).
    static std::string NameOf(const ReflectionProbeRenderData& targets)
    {
        for (const ReflectionProbe* probe : GetReflectionProbeManager().GetProbes())
            if (probe->m_RenderTargets == &targets)
                return probe->GetName();
        return "?";
    }
    FakeProbeTexture& Make(const std::string& name, int32_t size)
    {
        m_Textures.emplace_back();
        FakeProbeTexture& texture = m_Textures.back();
        texture.name = name;
        texture.size = size;
        texture.instanceID = kFirstID + int32_t(m_Textures.size());
        return texture;
    }
    RenderTexture* Resolve(int32_t id)
    {
        for (FakeProbeTexture& texture : m_Textures)
            if (texture.instanceID == id && !texture.destroyed)
                return reinterpret_cast<RenderTexture*>(&texture);
        return nullptr;
    }
    bool IsStaticTexture(int32_t id) const
    {
        for (int32_t known : m_Static)
            if (known == id)
                return true;
        return false;
    }
    // Whether every cube probe's slot shows the black cube (a capture of one bounce; meaningful
    // where some probe has a texture of its own).
    bool BlackCubes() const
    {
        const ReflectionProbeSceneData& data = GetReflectionProbeManager().GetSceneData();
        if (data.data.empty())
            return false;
        for (const ReflectionProbeData& slot : data.data)
            if (slot.textureID != 7u)
                return false;
        return true;
    }
};

// The time manager's frame count for the length of a test.
class FrameCountScope
{
public:
    explicit FrameCountScope(int32_t frame = 0) : m_Saved(GetTimeManagerClocks().frameCount) { GetTimeManagerClocks().frameCount = frame; }
    ~FrameCountScope() { GetTimeManagerClocks().frameCount = m_Saved; }
    // The next frame: its count, then the probe manager's pass.
    void NextFrame()
    {
        ++GetTimeManagerClocks().frameCount;
        GetReflectionProbeManager().Update();
    }

private:
    int32_t m_Saved;
};

// A probe on an active game object of its name, registered by the activation; realtime and
// refreshed by scripts unless set otherwise before.
inline ReflectionProbe* MakeActiveProbe(SceneObjects& objects, const char* name, int32_t refreshMode = kReflectionProbeRefreshViaScripting,
    int32_t mode = kReflectionProbeModeRealtime)
{
    GameObject* gameObject = objects.MakeGameObject(name, nullptr, false);
    ReflectionProbe* probe = objects.Make<ReflectionProbe>();
    probe->Reset();
    probe->m_Mode = mode;
    probe->m_RefreshMode = refreshMode;
    gameObject->AddComponentInternal(probe);
    gameObject->Activate();
    return probe;
}
