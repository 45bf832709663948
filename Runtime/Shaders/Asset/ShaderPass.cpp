// ShaderPass: reference counting, application, the support test, type and flags from the tags,
// and the two hashes the material layer keys its caches with.
#include "Runtime/Shaders/Asset/ShaderPass.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Asset/GrabPasses.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/BuildInfo.h"
#include "Runtime/Utilities/Hash32.h"

#include <atomic>
#include <cstring>

namespace
{
    // Without NDEBUG a call from another thread is reported, and the count still changes
    // afterwards; with NDEBUG the body is empty.
    void CheckOwnerThread()
    {
#if !defined(NDEBUG)
        // Passes are shared by plain counts: only the thread that builds shaders may change them.
        if (!CurrentThreadIsMainThread())
            ReportAssertion("ShaderPass reference counts change on the main thread only", __FILE__, 0, __LINE__);
#endif
    }

    // Shaders are built on the loading thread as well as the main thread.
    std::atomic<uint32_t> s_ShaderPassSerials{0};
    // fetch_add returns the value before the addition, so the added 1 makes the first serial 1.
    // Relaxed order is enough: the number only has to be unique, and no other data is published
    // through it.
    uint32_t NextShaderPassSerial() { return s_ShaderPassSerials.fetch_add(1, std::memory_order_relaxed) + 1; }

    // The text comes by value, so upper-casing changes a copy. Only a to z are converted, and word
    // must already be in upper case; it may stand anywhere in the text.
    bool ContainsUpperCase(EngineString text, const char* word)
    {
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] >= 'a' && text[i] <= 'z')
                text[i] = char(text[i] - 'a' + 'A');
        return std::strstr(text.c_str(), word) != nullptr;
    }
}

// The count starts at 1: whoever creates the pass owns that reference and gives it back with
// Release, without an AddRef first.
ShaderPass::ShaderPass(int32_t type)
    : m_Name(kMemString)
    , m_Type(type)
    , m_RefCount(1)
    , m_PassFlags(0)
    , m_Tags(kMemShader)
    , m_GrabTextureName(-1)
    , m_HasInstancingVariant(false)
    , m_Serial(NextShaderPassSerial())
{
}

ShaderPass::~ShaderPass() = default;

ShaderPass* ShaderPass::AddRef()
{
    CheckOwnerThread();
    ++m_RefCount;
    return this;
}

// The pass may be gone when this returns, so a caller must not touch it after giving up its own
// reference.
void ShaderPass::Release()
{
    CheckOwnerThread();
    if (--m_RefCount == 0)
        KAVRI_DELETE(this, kMemShader);
}

ShaderTagID ShaderPass::GetTag(ShaderTagID tag) const
{
    const auto found = m_Tags.find(tag);
    return found != m_Tags.end() ? found->second : kShaderTagIDNone;
}

// Each application counts as one set-pass call, grab passes included. A normal pass leaves the
// rest to its state; any other kind returns -1 and sets no programs.
int32_t ShaderPass::Apply(int32_t stateKey, const PropertySheet* localProperties, ShaderPassContext* passState, Shader* shader,
    int32_t, const GrabPassSource* grabSource, PassPrograms* out, const RenderStateOverride* overrides)
{
    if (GfxDevice* device = GetGfxDevice())
        device->AddSetPassCall();
    if (m_Type == kShaderPassNormal)
        return m_State.ApplyPass(stateKey, localProperties, passState, shader, this, out, overrides);
    if (m_Type == kShaderPassGrab)
    {
        // A grab without a context works on the default pass context, so the grabbed texture still
        // has somewhere to be recorded.
        ShaderPassContext& context = passState != nullptr ? *passState : GetDefaultPassContext();
        if (grabSource != nullptr)
            ApplyGrabPass(m_GrabTextureName, context, *grabSource);
        else
            GrabPassImmediate(m_GrabTextureName, context);
    }
    // The caller may reuse its PassPrograms from an earlier pass; clearing the stages keeps it
    // from taking those programs for this pass's.
    if (out != nullptr)
        for (SubProgram*& stage : out->stages)
            stage = nullptr;
    return -1;
}

bool ShaderPass::ApplyWithRememberedVariants(int32_t stateKey, const PropertySheet* localProperties, ShaderPassContext& context, int32_t& result)
{
    // Left uninitialised: the array is read only after FindRememberedVariants has returned true.
    SubProgram* variants[kShaderStateProgramSlots];
    if (m_Type != kShaderPassNormal || !m_State.FindRememberedVariants(context.keywords, variants))
        return false;
    GfxDevice* device = GetGfxDevice();
    // Counted only once the variants are found. Counting before the test would count twice when
    // the caller falls back to Apply.
    if (device != nullptr)
        device->AddSetPassCall();
    result = m_State.ApplyVariants(device, stateKey, localProperties, context, variants, nullptr, nullptr);
    return true;
}

bool ShaderPass::IsSupported(const EngineString& shaderName)
{
    // A grab pass has no programs to test; it needs only a device that reports at least one render
    // target.
    if (m_Type == kShaderPassGrab)
        return GetGraphicsCaps().maxMRTs > 0;
    if (m_Type == kShaderPassUse)
        return false;
    const char* missing = nullptr;
    // Slot 1 holds the vertex program and slot 2 the fragment program. With both missing, only the
    // vertex one is named.
    if (m_State.GetProgram(1) == nullptr)
        missing = "Unsupported: '%s' - Pass '%s' has no vertex shader\n";
    else if (m_State.GetProgram(2) == nullptr)
        missing = "Unsupported: '%s' - Pass '%s' has no fragment shader\n";
    if (missing != nullptr)
    {
        // The warning goes out in two prints, and the tests compare them as two separate lines.
        // Both messages take the shader's name first, then the pass's.
        PrintConsole("WARNING: Shader ");
        PrintConsole(missing, shaderName.c_str(), m_Name.c_str());
        return false;
    }
    return m_State.IsBlendStateSupported();
}

// The results are stored, not worked out on each query, so this has to run again after the tags
// change.
void ShaderPass::UpdateTypeAndFlags()
{
    int32_t type = kPassAlways;
    const ShaderTagID lightMode = GetTag(kShaderTagLightMode);
    if (lightMode != kShaderTagIDNone)
    {
        // A LIGHTMODE value that matches no known pass type leaves the pass never executed, while
        // a pass without the tag is kPassAlways.
        type = kPassNeverExecuted;
        for (int32_t i = 0; i < kPassTypeCount; ++i)
            if (kPassTypeTagIDs[i] == lightMode)
            {
                type = i;
                break;
            }
    }
    int32_t flags = 0;
    const ShaderTagID options = GetTag(kShaderTagRequireOptions);
    if (options != kShaderTagIDNone && ContainsUpperCase(GetShaderTagName(options), "SOFTVEGETATION"))
        flags |= kPassFlagSoftVegetation;
    const ShaderTagID passFlags = GetTag(kShaderTagPassFlags);
    if (passFlags != kShaderTagIDNone && ContainsUpperCase(GetShaderTagName(passFlags), "ONLYDIRECTIONAL"))
        flags |= kPassFlagOnlyDirectional;
    // The type is kept in the state as its light mode index; m_Type remains the pass kind (normal,
    // use or grab).
    m_State.SetLightModeIndex(type);
    m_PassFlags = flags;
}

uint32_t ComputePassParametersHash(const ShaderPass* pass, const ShaderKeywordSet& keywords, const PropertySheet* localProperties, Shader* shader)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The pass's address heads the buffer: two passes with equal values still differ.
    const uintptr_t address = uintptr_t(pass);
#if KAVRI_I386_LAYOUT
    static_assert(sizeof(address) == 4, "the pass address heads the buffer as one 32-bit word");
#endif
    buffer.resize_uninitialized(sizeof(address) + sizeof(keywords.words));
    std::memcpy(buffer.data(), &address, sizeof(address));
    std::memcpy(buffer.data() + sizeof(address), keywords.words, sizeof(keywords.words));
    const ShaderState& state = pass->GetState();
    const int32_t stageMask = state.GetStageMask();
    for (int e = 0; e < kShaderStateProgramSlots; ++e)
    {
        // Slots are visited in fixed order, so equal inputs fill the buffer in the same order.
        // Empty slots and programs without a fitting variant add nothing.
        ShaderProgram* program = state.GetProgram(e);
        if (program == nullptr)
            continue;
        int32_t status = 0;
        // The lookup takes a non-const pass, hence the cast. The status is not looked at: a null
        // variant is simply skipped.
        SubProgram* variant = program->FindSubProgram(shader, const_cast<ShaderPass*>(pass), keywords, stageMask, nullptr, &status);
        if (variant != nullptr)
            variant->GetParameters().PrepareValuesFromSheet(localProperties, buffer);
    }
    return ComputeHash32(buffer.data(), buffer.size());
}

// Only the values are hashed, in the order of the ids, not the ids themselves. Keys can therefore
// be compared only between materials that use the same id list.
uint32_t ComputeStatePropertiesHash(const dynamic_array<int32_t>& ids, const PropertySheet* localProperties, const PropertySheet* globalProperties)
{
    if (ids.empty())
        return 0;
    dynamic_array<float> values(kMemTempAlloc);
    values.resize_uninitialized(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const PropertyValueRef found = LookupShaderFloat(localProperties, globalProperties, ids[i]);
        // An id found in neither sheet counts as 0, so a missing property and one set to 0 give
        // the same key.
        float value = 0.0f;
        if (found.value != nullptr)
            std::memcpy(&value, found.value, sizeof(value));
        values[i] = value;
    }
    return ComputeHash32(values.data(), values.size() * sizeof(float));
}
