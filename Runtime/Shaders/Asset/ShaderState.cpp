// ShaderState: building a pass's render state from its serialized form, evaluating it into device
// state objects per key, and choosing one program variant per stage.
#include "Runtime/Shaders/Asset/ShaderState.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/VariantSelectionMemo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // A property of -1 marks a literal; Evaluate then returns the value without looking at any
    // sheet.
    constexpr ShaderStateValue Constant(float value) { return ShaderStateValue{value, -1}; }

    // A named value drops its serialized number: with a name index other than -1, val is ignored
    // and 0 is stored beside the property id.
    ShaderStateValue FromSerialized(const SerializedShaderFloatValue& value)
    {
        if (value.name.index == -1)
            return Constant(value.val);
        return ShaderStateValue{0.0f, value.name.index};
    }

    void FromSerialized(const SerializedStencilOp& op, ShaderStateStencilGroup& out)
    {
        out.compare = FromSerialized(op.comp);
        out.pass = FromSerialized(op.pass);
        out.fail = FromSerialized(op.fail);
        out.depthFail = FromSerialized(op.zFail);
    }

    // Resolves a value to a float. A property found in neither sheet gives 0, not an error, so
    // callers must cope with 0 for each setting. The bytes are copied with memcpy because the
    // lookup hands back a pointer to raw property storage.
    float Evaluate(const ShaderStateValue& value, const PropertySheet* local, const PropertySheet* global)
    {
        if (value.property == -1)
            return value.value;
        const PropertyValueRef found = LookupShaderFloat(local, global, value.property);
        float result = 0.0f;
        if (found.value != nullptr)
            std::memcpy(&result, found.value, sizeof(result));
        return result;
    }

    // Truncates first and clamps after, so the result is a whole number inside the range whatever
    // the sheet holds. With limits 0 and 10, 10.9 gives 10, 300 gives 10, -3 gives 0 and NaN gives
    // 0.
    int32_t EvaluateClamped(const ShaderStateValue& value, const PropertySheet* local, const PropertySheet* global, int32_t low, int32_t high)
    {
        return std::clamp(TruncateStateValue(Evaluate(value, local, global)), low, high);
    }

    // Tells ids below the builtin range from builtin ones and from the literal marker. The compare
    // is unsigned, so a negative id such as -2 counts as 4294967294 rather than as a small number.
    bool IsUserProperty(int32_t property)
    {
        return property != -1 && uint32_t(property) < kFirstBuiltinPropertyId;
    }

    // A group is inactive only when all four values are literals equal to 8, 0, 0, 0. A group
    // driven by a property counts as active even if the property evaluates to the same number,
    // since that can change per sheet.
    bool IsInactive(const ShaderStateStencilGroup& group)
    {
        auto is = [](const ShaderStateValue& value, float constant) { return value.property == -1 && value.value == constant; };
        return is(group.compare, 8.0f) && is(group.pass, 0.0f) && is(group.fail, 0.0f) && is(group.depthFail, 0.0f);
    }

    // Must stay equal to what IsInactive tests for; otherwise a state with untouched stencil
    // groups would turn the stencil test on.
    constexpr ShaderStateStencilGroup kInitialStencilGroup = {Constant(8.0f), Constant(0.0f), Constant(0.0f), Constant(0.0f)};

    // The blend abilities of the device; the null device draws nothing and refuses nothing.
    struct BlendAbilities
    {
        // Whether render targets may blend differently from one another.
        bool separate;
        // Needed for blend operations 3 and 4.
        bool minMax;
        // Needed for color operations 5 to 20.
        bool logicOp;
        // Needed for operations 21 to 35, which must also be equal for color and alpha.
        bool advanced;
    };
    // A missing device is treated like the null renderer. On Vulkan min and max need no capability
    // check, while on the remaining renderers logic operations are tied to desktop GL.
    BlendAbilities GetBlendAbilities()
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        GfxDevice* device = GetCurrentOrMainGfxDevice();
        const int32_t renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
        if (renderer == kGfxRendererNull)
            return BlendAbilities{true, true, true, true};
        if (renderer == kGfxRendererVulkan)
            return BlendAbilities{caps.vulkanCaps.hasIndependentBlend, true, caps.vulkanCaps.hasLogicOp, caps.vulkanCaps.hasBlendAdvanced};
        return BlendAbilities{caps.glCaps.hasIndependentBlend, caps.glCaps.hasBlendMinMax, caps.glCaps.isDesktopGL, caps.glCaps.hasBlendAdvanced};
    }

    bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

    bool SameKeywordSet(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
    {
        return std::memcmp(a.words, b.words, sizeof(a.words)) == 0;
    }

    // Counts rejected choices over a whole SelectVariants call, not per stage or per round: the
    // ninth still restarts the search, the tenth gives up.
    constexpr int32_t kMaxVariantRetries = 9;
    // The implementation word of the OpenGL device's programs.
    constexpr int32_t kOpenGLProgramImplementation = 6;
}

// Converts toward zero, so 2.7 gives 2 and -2.7 gives -2. NaN and values outside the int32 range
// are handled before the cast, because casting them is undefined behavior in C++.
int32_t TruncateStateValue(float value)
{
    if (std::isnan(value))
        return 0;
    // As a float this literal rounds to 2147483648, the first value that no longer fits, so the
    // test must include equality.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// Starts with literals only, so the state can be evaluated before Build without any property
// sheet. The cache is empty at this point, and FindDeviceStates returns null until a first entry
// is added.
ShaderState::ShaderState()
    : stencilRef(Constant(0.0f))
    , alphaToMask(Constant(0.0f))
    , separateBlend(false)
    , zWrite(Constant(0.0f))
    , zTest(Constant(0.0f))
    , culling(Constant(0.0f))
    , offsetUnits(Constant(0.0f))
    , offsetFactor(Constant(0.0f))
    , zClip(Constant(1.0f))
    , stencilReadMask(Constant(255.0f))
    , stencilWriteMask(Constant(255.0f))
    , stencilOp(kInitialStencilGroup)
    , stencilOpFront(kInitialStencilGroup)
    , stencilOpBack(kInitialStencilGroup)
    , m_StateCache(nullptr)
    , m_StateCacheTail(nullptr)
    , m_StateCacheCount(0)
    , m_Unsupported(false)
    , m_PropertyIds(kMemShader)
    , m_EvaluateOnApply(false)
    , m_LightModeIndex(0)
    , m_GpuProgramID(-1)
    , m_UnsupportedKeywordSets(kMemShader)
{
    for (auto& target : rtBlend)
        for (ShaderStateValue& value : target)
            value = Constant(0.0f);
    for (ShaderProgram*& program : m_Programs)
        program = nullptr;
}

ShaderState::~ShaderState()
{
    // The memo finds choices by the address of the state. Without this, a later state placed at
    // the same address could be given variants chosen for this one.
    VariantSelectionMemo::InvalidateAll();
    for (ShaderProgram*& program : m_Programs)
        if (program != nullptr)
        {
            // Gives back the reference that SetProgram took.
            program->Release();
            program = nullptr;
        }
    ShaderStateCacheEntry* entry = m_StateCache.load(std::memory_order_acquire);
    while (entry != nullptr)
    {
        // The link is read before the entry is deleted, since it lives inside the entry.
        ShaderStateCacheEntry* next = entry->next.load(std::memory_order_relaxed);
        KAVRI_DELETE(entry, kMemShader);
        entry = next;
    }
}

// Copies the serialized values, then evaluates them once into the entry for key 0. That last step
// reads the fields filled above it, so new fields must be copied before it. names may be null; it
// only receives the property behind the stencil reference.
void ShaderState::Build(const SerializedShaderState& t, ShaderPropertyNameSet* names)
{
    culling = FromSerialized(t.culling);
    offsetUnits = FromSerialized(t.offsetUnits);
    offsetFactor = FromSerialized(t.offsetFactor);
    zClip = FromSerialized(t.zClip);
    // Shadow casters get their bias from the shadow settings: the default Offset 1, 1 is dropped.
    const auto lightMode = t.m_Tags.tags.find(kShaderTagLightMode);
    const bool shadowCaster = lightMode != t.m_Tags.tags.end() && lightMode->second == kShaderTagShadowCaster;
    // Only the literal pair 1, 1 is dropped. Offset 1, 2 stays, and so does an offset read from a
    // property, even if that property holds 1.
    if (shadowCaster && offsetUnits.property == -1 && offsetUnits.value == 1.0f && offsetFactor.property == -1 && offsetFactor.value == 1.0f)
        offsetUnits = offsetFactor = Constant(0.0f);

    separateBlend = t.rtSeparateBlend;
    // Without separate blending only target 0 is read; evaluation and name collection use the same
    // count, so the other rows are not looked at.
    const int targets = separateBlend ? kMaxSupportedRenderTargets : 1;
    for (int i = 0; i < targets; ++i)
    {
        const SerializedShaderRTBlendState& blend = t.rtBlend[i];
        rtBlend[i][kBlendSrcColor] = FromSerialized(blend.srcBlend);
        rtBlend[i][kBlendDstColor] = FromSerialized(blend.destBlend);
        rtBlend[i][kBlendSrcAlpha] = FromSerialized(blend.srcBlendAlpha);
        rtBlend[i][kBlendDstAlpha] = FromSerialized(blend.destBlendAlpha);
        rtBlend[i][kBlendColorOp] = FromSerialized(blend.blendOp);
        rtBlend[i][kBlendAlphaOp] = FromSerialized(blend.blendOpAlpha);
        rtBlend[i][kBlendWriteMask] = FromSerialized(blend.colMask);
    }
    alphaToMask = FromSerialized(t.alphaToMask);
    zTest = FromSerialized(t.zTest);
    zWrite = FromSerialized(t.zWrite);

    stencilRef = FromSerialized(t.stencilRef);
    // The stencil reference is reported here because CollectPropertyNames leaves it out: it is no
    // part of a device state object, and ApplyVariants evaluates it anew on each call.
    if (IsUserProperty(stencilRef.property) && names != nullptr)
        names->Insert(stencilRef.property);
    stencilReadMask = FromSerialized(t.stencilReadMask);
    stencilWriteMask = FromSerialized(t.stencilWriteMask);
    FromSerialized(t.stencilOp, stencilOp);
    FromSerialized(t.stencilOpFront, stencilOpFront);
    FromSerialized(t.stencilOpBack, stencilOpBack);
    m_GpuProgramID = t.gpuProgramID;

    // There is no local sheet at build time, so the default context's sheet stands in for both.
    const PropertySheet* global = &GetDefaultPassContext().properties;
    // Key 0 becomes the first entry and so the fallback of FindDeviceStates. A key that is already
    // cached keeps its old entry, so building the same state twice would not refresh it.
    CacheDeviceStates(0, global, global);
}

void ShaderState::EvaluateBlendState(const PropertySheet* local, const PropertySheet* global, GfxBlendState& out) const
{
    // Targets that are not evaluated below keep these fixed values, so states that differ only in
    // unused rows give equal descriptions.
    for (RenderTargetBlendState& target : out.renderTarget)
        target = RenderTargetBlendState{15, 1, 0, 1, 0, 0, 0};
    const int targets = separateBlend ? kMaxSupportedRenderTargets : 1;
    for (int i = 0; i < targets; ++i)
    {
        const ShaderStateValue* values = rtBlend[i];
        RenderTargetBlendState& target = out.renderTarget[i];
        // Each value is clamped to its own range before it is narrowed to a byte: factors 0 to 10,
        // operations 0 to 35, write mask 0 to 15. A factor of 12 becomes 10, and a mask of -1
        // becomes 0.
        target.srcBlend = uint8_t(EvaluateClamped(values[kBlendSrcColor], local, global, 0, 10));
        target.dstBlend = uint8_t(EvaluateClamped(values[kBlendDstColor], local, global, 0, 10));
        target.srcBlendAlpha = uint8_t(EvaluateClamped(values[kBlendSrcAlpha], local, global, 0, 10));
        target.dstBlendAlpha = uint8_t(EvaluateClamped(values[kBlendDstAlpha], local, global, 0, 10));
        target.blendOp = uint8_t(EvaluateClamped(values[kBlendColorOp], local, global, 0, 35));
        target.blendOpAlpha = uint8_t(EvaluateClamped(values[kBlendAlphaOp], local, global, 0, 35));
        target.writeMask = uint8_t(EvaluateClamped(values[kBlendWriteMask], local, global, 0, 15));
    }
    out.separateMRTBlend = separateBlend ? 1 : 0;
    // Compared as a float and not truncated, so 0.5 switches it on.
    out.alphaToMask = Evaluate(alphaToMask, local, global) != 0.0f ? 1 : 0;
}

// The two fields round differently: a zWrite of 0.5 counts as on, while a zTest of 0.5 truncates
// to 0.
void ShaderState::EvaluateDepthState(const PropertySheet* local, const PropertySheet* global, GfxDepthState& out) const
{
    out.depthWrite = Evaluate(zWrite, local, global) != 0.0f ? 1 : 0;
    out.depthFunc = uint8_t(EvaluateClamped(zTest, local, global, 0, 8));
}

void ShaderState::EvaluateRasterState(const PropertySheet* local, const PropertySheet* global, GfxRasterState& out) const
{
    out.cullMode = EvaluateClamped(culling, local, global, 0, 2);
    // The units lose their fraction, so 1.9 gives a bias of 1, while the slope factor below keeps
    // its fraction.
    out.depthBias = float(TruncateStateValue(Evaluate(offsetUnits, local, global)));
    out.slopeScaledDepthBias = Evaluate(offsetFactor, local, global);
    // Truncated before clamping, so 0.5 gives 0 here, unlike the nonzero tests used for zWrite and
    // alphaToMask.
    out.depthClip = uint8_t(EvaluateClamped(zClip, local, global, 0, 1));
}

// Takes the cull mode already evaluated and clamped to 0 to 2 by EvaluateRasterState, because it
// decides which face the two-sided group replaces.
void ShaderState::EvaluateStencilState(const PropertySheet* local, const PropertySheet* global, int32_t cullMode, GfxStencilState& out) const
{
    // Both faces begin with the values of an inactive group, and a face whose group is inactive
    // keeps them.
    out = GfxStencilState{0, 255, 255, 8, 0, 0, 0, 8, 0, 0, 0};
    // Masks keep their low eight bits instead of being clamped: -1 gives 255 and 256 gives 0,
    // where a clamp would give 0 and 255.
    out.readMask = uint8_t(uint32_t(TruncateStateValue(Evaluate(stencilReadMask, local, global))) & 0xFFu);
    out.writeMask = uint8_t(uint32_t(TruncateStateValue(Evaluate(stencilWriteMask, local, global))) & 0xFFu);
    const ShaderStateStencilGroup* front = &stencilOpFront;
    const ShaderStateStencilGroup* back = &stencilOpBack;
    // When stencilOp is inactive, the front and back groups apply unchanged. With cull mode 1 only
    // the back face takes stencilOp; the front face keeps stencilOpFront.
    if (!IsInactive(stencilOp))
    {
        // The two-sided group replaces the face that culling leaves visible (both without culling).
        if (cullMode == 0)
            front = back = &stencilOp;
        else if (cullMode == 1)
            back = &stencilOp;
        else
            front = &stencilOp;
    }
    // Writes one face. A single active group enables the stencil test for both, so the other face
    // then runs with its starting values of 8, 0, 0, 0.
    auto apply = [&](const ShaderStateStencilGroup& group, uint8_t& compare, uint8_t& pass, uint8_t& fail, uint8_t& depthFail) {
        if (IsInactive(group))
            return;
        compare = uint8_t(EvaluateClamped(group.compare, local, global, 0, 8));
        pass = uint8_t(EvaluateClamped(group.pass, local, global, 0, 7));
        fail = uint8_t(EvaluateClamped(group.fail, local, global, 0, 7));
        depthFail = uint8_t(EvaluateClamped(group.depthFail, local, global, 0, 7));
        out.stencilEnable = 1;
    };
    apply(*front, out.stencilFuncFront, out.stencilPassOpFront, out.stencilFailOpFront, out.stencilZFailOpFront);
    apply(*back, out.stencilFuncBack, out.stencilPassOpBack, out.stencilFailOpBack, out.stencilZFailOpBack);
}

// Evaluates the four descriptions and lets the device turn them into state objects. It fills only
// those four pointers of the entry; the caller sets the key and the link.
void ShaderState::CreateDeviceStates(GfxDevice& device, const PropertySheet* local, const PropertySheet* global, ShaderStateCacheEntry& out) const
{
    // Descriptions are zeroed whole first: devices compare and hash them as bytes.
    GfxBlendState blend;
    std::memset(&blend, 0, sizeof(blend));
    GfxDepthState depth;
    std::memset(&depth, 0, sizeof(depth));
    GfxRasterState raster;
    std::memset(&raster, 0, sizeof(raster));
    GfxStencilState stencil;
    std::memset(&stencil, 0, sizeof(stencil));
    EvaluateBlendState(local, global, blend);
    EvaluateDepthState(local, global, depth);
    EvaluateRasterState(local, global, raster);
    // Must follow EvaluateRasterState, which supplies raster.cullMode.
    EvaluateStencilState(local, global, raster.cullMode, stencil);
    out.blend = device.CreateBlendState(blend);
    out.depth = device.CreateDepthState(depth);
    out.raster = device.CreateRasterState(raster);
    out.stencil = device.CreateStencilState(stencil);
}

// Evaluates the state for a key and appends it, or returns false and leaves the existing entry as
// it was. Readers may walk the list meanwhile, but the tail and the count are updated without a
// lock, so two calls that add entries must not overlap.
bool ShaderState::CacheDeviceStates(int32_t key, const PropertySheet* local, const PropertySheet* global)
{
    for (const ShaderStateCacheEntry* entry = m_StateCache.load(std::memory_order_acquire); entry != nullptr;
         entry = entry->next.load(std::memory_order_acquire))
        if (entry->key == key)
            return false;
    ShaderStateCacheEntry* entry = KAVRI_NEW(ShaderStateCacheEntry, kMemShader)();
    entry->key = key;
    // The pointers stay null when there is no device; the entry is linked all the same, and
    // IsBlendStateSupported accepts a null blend state.
    entry->blend = nullptr;
    entry->depth = nullptr;
    entry->raster = nullptr;
    entry->stencil = nullptr;
    entry->next.store(nullptr, std::memory_order_relaxed);
    if (GfxDevice* device = GetGfxDevice())
        CreateDeviceStates(*device, local, global, *entry);
    // Linked at the tail once complete, so a reader sees whole entries only.
    if (m_StateCacheTail == nullptr)
        m_StateCache.store(entry, std::memory_order_release);
    else
        m_StateCacheTail->next.store(entry, std::memory_order_release);
    m_StateCacheTail = entry;
    ++m_StateCacheCount;
    return true;
}

// An unknown key falls back to the first entry, which is key 0 after Build: asking for an uncached
// key 7 returns the states made from the default sheet. Null means that nothing has been cached
// yet. The acquire loads pair with the release stores in CacheDeviceStates, so a found entry is
// fully written.
const ShaderStateCacheEntry* ShaderState::FindDeviceStates(int32_t key) const
{
    const ShaderStateCacheEntry* first = m_StateCache.load(std::memory_order_acquire);
    for (const ShaderStateCacheEntry* entry = first; entry != nullptr; entry = entry->next.load(std::memory_order_acquire))
        if (entry->key == key)
            return entry;
    return first;
}

// Gathers the user properties that the device states depend on and decides whether cached states
// are good enough. It starts over on each call, so run it after Build; list is only added to and
// may already hold ids from elsewhere.
void ShaderState::CollectPropertyNames(const PropertySheet* defaultSheet, dynamic_array<int32_t>& list)
{
    m_PropertyIds.clear();
    m_EvaluateOnApply = false;
    auto visit = [&](const ShaderStateValue& value) {
        if (!IsUserProperty(value.property))
            return;
        if (std::find(m_PropertyIds.begin(), m_PropertyIds.end(), value.property) == m_PropertyIds.end())
            m_PropertyIds.push_back(value.property);
        // One property without a float in the default sheet makes ApplyVariants evaluate the
        // states on each call instead of using a cached entry. With a null sheet, any user
        // property has this effect.
        if (defaultSheet == nullptr || FindPropertyInSection(defaultSheet, kPropertyKindFloat, value.property) < 0)
            m_EvaluateOnApply = true;
    };
    const int targets = separateBlend ? kMaxSupportedRenderTargets : 1;
    for (int i = 0; i < targets; ++i)
    {
        visit(rtBlend[i][kBlendSrcColor]);
        visit(rtBlend[i][kBlendDstColor]);
        visit(rtBlend[i][kBlendSrcAlpha]);
        visit(rtBlend[i][kBlendDstAlpha]);
        visit(rtBlend[i][kBlendWriteMask]);
        visit(rtBlend[i][kBlendColorOp]);
        visit(rtBlend[i][kBlendAlphaOp]);
    }
    visit(alphaToMask);
    for (const ShaderStateValue* value : {&zWrite, &zTest, &culling, &offsetUnits, &offsetFactor, &zClip, &stencilReadMask, &stencilWriteMask})
        visit(*value);
    for (const ShaderStateStencilGroup* group : {&stencilOp, &stencilOpFront, &stencilOpBack})
    {
        visit(group->compare);
        visit(group->pass);
        visit(group->fail);
        visit(group->depthFail);
    }
    // Only ids that the caller's list lacks are added, so a list shared between states stays free
    // of repeats from here.
    for (int32_t id : m_PropertyIds)
        if (std::find(list.begin(), list.end(), id) == list.end())
            list.push_back(id);
}

// Judges the blend state cached for key 0, not the values of a particular material. If no blend
// state was made, for instance because there was no device, the answer is yes unless the state is
// already marked unsupported.
bool ShaderState::IsBlendStateSupported() const
{
    if (m_Unsupported)
        return false;
    const ShaderStateCacheEntry* entry = FindDeviceStates(0);
    if (entry == nullptr || entry->blend == nullptr)
        return true;
    const GfxBlendState& blend = entry->blend->sourceState;
    const BlendAbilities abilities = GetBlendAbilities();
    int targets = 1;
    if (blend.separateMRTBlend != 0)
    {
        if (!abilities.separate)
            return false;
        targets = kMaxSupportedRenderTargets;
    }
    for (int i = 0; i < targets; ++i)
    {
        const int32_t color = blend.renderTarget[i].blendOp;
        const int32_t alpha = blend.renderTarget[i].blendOpAlpha;
        // Either channel using operation 3 or 4 is enough to need the min and max ability.
        if ((InRange(color, 3, 4) || InRange(alpha, 3, 4)) && !abilities.minMax)
            return false;
        if (InRange(color, 5, 20) && !abilities.logicOp)
            return false;
        // An advanced color operation needs the same operation for alpha: color 21 with alpha 21
        // can pass, color 21 with alpha 0 is refused on any device.
        if (InRange(color, 21, 35) && (!abilities.advanced || color != alpha))
            return false;
        // The reverse mix, such as color 0 with alpha 21, is refused too.
        if (!InRange(color, 21, 35) && InRange(alpha, 21, 35) && color != alpha)
            return false;
    }
    return true;
}

bool ShaderState::UsesShadowKeywords() const
{
    for (ShaderProgram* program : m_Programs)
        if (program != nullptr && program->HasShadowKeywords())
            return true;
    return false;
}

// Bit i stands for program slot i, so a state with programs in slots 1 and 2 gives 6.
int32_t ShaderState::GetStageMask() const
{
    int32_t mask = 0;
    for (int i = 0; i < kShaderStateProgramSlots; ++i)
        if (m_Programs[i] != nullptr)
            mask |= 1 << i;
    return mask;
}

// Returns a copy made under the read lock, so the caller can go through it without holding m_Lock.
dynamic_array<ShaderKeywordSet> ShaderState::CopyUnsupportedKeywordSets()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_UnsupportedKeywordSets;
}

// Puts a program into its slot and takes a reference that the destructor releases. A null program,
// or one without usable variants, marks the whole state unsupported and leaves the slot unchanged.
void ShaderState::SetProgram(int32_t stage, ShaderProgram* program)
{
    if (program == nullptr || !program->HasUsableVariants())
    {
        m_Unsupported = true;
        return;
    }
    MergeUnsupportedVariants(*program);
    // Choices memoized earlier were made without this program and would leave its slot empty.
    VariantSelectionMemo::InvalidateAll();
    m_Programs[stage] = program;
    program->AddRef();
    program->UpdateShadowKeywordFlag();
}

void ShaderState::MergeUnsupportedVariants(ShaderProgram& program)
{
    // Copied before m_Lock is taken, so the program is not called while the write lock is held.
    const dynamic_array<ShaderKeywordSet> sets = program.CopyUnsupportedKeywords();
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (const ShaderKeywordSet& keywords : sets)
        m_UnsupportedKeywordSets.push_back(keywords);
}

// Tells whether a removal would find anything to remove: some program must still hold a variant
// whose keywords are on the state's list.
bool ShaderState::HasListedVariants()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    if (m_UnsupportedKeywordSets.empty())
        return false;
    for (ShaderProgram* program : m_Programs)
        if (program != nullptr && program->HasVariantWithKeywords(m_UnsupportedKeywordSets))
            return true;
    return false;
}

void ShaderState::RemoveUnsupportedVariants()
{
    if (!HasListedVariants())
        return;
    // HasListedVariants has released its read lock by now, so taking the lock again here does not
    // nest. The programs are then changed with no lock of this state held.
    const dynamic_array<ShaderKeywordSet> sets = CopyUnsupportedKeywordSets();
    for (ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariantsWithKeywords(sets);
        // One stage left without variants makes the whole state unsupported, since its stages are
        // used together.
        if (!program->HasUsableVariants() || program->GetVariantCount() == 0)
            m_Unsupported = true;
    }
}

// Fills out with one variant per slot, null for slots without a program. Each round asks every
// stage; a rejected choice puts the keyword sets on the unsupported lists and starts the stages
// over. After a round with rejections the listed variants are removed where the threading mode
// allows it, and the choice is made again. If no usable set comes out, the variants of the builtin
// error shader are returned instead.
void ShaderState::SelectVariants(Shader* shader, ShaderPass* pass, SubProgram* out[kShaderStateProgramSlots], const ShaderPassContext& passState)
{
    static_assert(kShaderStateProgramSlots == VariantSelectionMemo::kSlotCount, "the memo keeps one choice per program slot");
    const ShaderKeywordSet requested = passState.keywords;
    ShaderKeywordSet rejected;
    int32_t retries = 0;
    bool retried = false;
    bool failed = false;
    bool useErrorShader = false;
    // A clean choice made before for these keywords is what every stage's lookup cache would answer.
    VariantSelectionMemo& memo = VariantSelectionMemo::ForCurrentThread();
    // Read before the stages are searched, so a choice that overlaps an InvalidateAll is stored
    // under the older epoch and not as a current one.
    const uint32_t epoch = VariantSelectionMemo::CurrentEpoch();
    // A hit skips the loop, but the OpenGL check further down still runs on the memoized variants.
    const bool memoized = memo.Find(this, requested, out);
    const int32_t stageMask = memoized ? 0 : GetStageMask();
    while (!memoized)
    {
        for (int e = 0; e < kShaderStateProgramSlots; ++e)
        {
            ShaderProgram* program = m_Programs[e];
            if (program == nullptr)
            {
                out[e] = nullptr;
                continue;
            }
            int32_t status = 0;
            out[e] = program->FindSubProgram(shader, pass, requested, stageMask, &rejected, &status);
            // Only status 2 rejects the choice; with any other status the stage keeps what it got,
            // which may be null.
            if (status != 2)
                continue;
            // The keyword set and the variant's own set are unusable in every stage alike.
            for (ShaderProgram* other : m_Programs)
                if (other != nullptr)
                {
                    other->AddUnsupportedKeywords(requested);
                    other->AddUnsupportedKeywords(rejected);
                }
            // Variants already picked for earlier stages belong to the rejected round and must not
            // be mixed with the next one.
            for (int i = 0; i < kShaderStateProgramSlots; ++i)
                out[i] = nullptr;
            ++retries;
            retried = true;
            // The loop's increment turns -1 into 0, so the search restarts at the first slot. On
            // the tenth rejection the index is left alone and the loop runs on to its end, which
            // bounds the work.
            if (retries <= kMaxVariantRetries)
                e = -1;
            else
                failed = true;
        }
        // retried stays set for the rest of the call, so a choice reached after a rejection is not
        // memoized. A later call with the same keywords stores it if it then succeeds at once.
        if (!retried)
        {
            memo.Store(this, requested, out, epoch);
            break;
        }
        // Brings the sets just added to the programs into the state's own list, which is the one
        // HasListedVariants and the removal read.
        for (ShaderProgram* program : m_Programs)
            if (program != nullptr)
                MergeUnsupportedVariants(*program);
        bool removed = false;
        if (HasListedVariants())
        {
            const int32_t mode = GetGfxThreadingMode();
            // Removal changes the programs' variant lists, so it is skipped in these job modes.
            // removed then stays false and the loop ends with the current choice.
            if (mode == kGfxThreadingModeClientWorkerJobs || mode == kGfxThreadingModeNativeJobs)
                KAVRI_REPORT("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed.", kLogModeWarning);
            else
            {
                RemoveUnsupportedVariants();
                removed = true;
            }
        }
        // RemoveUnsupportedVariants may just have emptied a stage and set m_Unsupported.
        failed = failed || m_Unsupported;
        // With the variant lists unchanged there is nothing new to choose from.
        if (!removed)
            break;
        // The retry budget is used up, so even a successful removal does not start another round.
        if (retries > kMaxVariantRetries)
        {
            useErrorShader = true;
            break;
        }
        // Removal changed the variant lists: choose again.
    }
    if (!useErrorShader)
    {
        if (failed)
            useErrorShader = true;
        else if (out[1] == nullptr && out[2] != nullptr)
        {
            // A fragment program alone cannot draw on OpenGL, where programs are linked pairs.
            GpuProgram* fragment = out[2]->GetGpuProgram();
            // Slot 1 is empty and slot 2 is filled here. A fragment variant without a GPU program
            // is let through, as its implementation cannot be asked.
            useErrorShader = fragment != nullptr && fragment->GetImplementation() == kOpenGLProgramImplementation;
        }
    }
    if (!useErrorShader)
        return;

    // Cleared first, so the slots stay null when the error shader, its subshader or its pass is
    // not available.
    for (int e = 0; e < kShaderStateProgramSlots; ++e)
        out[e] = nullptr;
    Shader* errorShader = GetBuiltinErrorShader();
    RuntimeShader* errorForm = errorShader != nullptr ? errorShader->GetRuntimeShader() : nullptr;
    if (errorForm != nullptr && errorForm->GetSubShaderCount() > 0)
    {
        SubShader& subShader = errorForm->GetSubShader(errorForm->GetSelectedSubShaderIndex());
        if (subShader.GetPassCount() > 0)
        {
            ShaderState& errorState = subShader.GetPass(0)->GetState();
            for (int e = 0; e < kShaderStateProgramSlots; ++e)
            {
                ShaderProgram* program = errorState.GetProgram(e);
                if (program == nullptr || program->GetVariantCount() == 0)
                    continue;
                // Variant 0 is taken whatever the keywords are. It does not come through
                // FindSubProgram, so its GPU program is ensured here.
                out[e] = program->GetVariant(0);
                out[e]->EnsureGpuProgram();
            }
        }
    }
    // Without a retry, only the lone fragment program on OpenGL leads here, because failed is set
    // only after a rejection.
    if (retried)
        ScheduleShaderRecheck(shader);
    else
        ScheduleShaderDrop(shader);
}

// Chooses the variants for the context's keywords and applies them in one step. A null passState
// means the default context, which then supplies both the keywords and the global properties.
int32_t ShaderState::ApplyPass(int32_t stateKey, const PropertySheet* localProperties, ShaderPassContext* passState, Shader* shader,
    ShaderPass* pass, PassPrograms* out, const RenderStateOverride* overrides)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext& context = passState != nullptr ? *passState : GetDefaultPassContext();
    SubProgram* variants[kShaderStateProgramSlots] = {};
    SelectVariants(shader, pass, variants, context);
    return ApplyVariants(device, stateKey, localProperties, context, variants, out, overrides);
}

// Sends chosen variants and the render state to the device. Returns the input channel mask of the
// variant in slot 1, or -1 when that slot is empty. out is filled and the mask returned even
// without a device.
int32_t ShaderState::ApplyVariants(GfxDevice* device, int32_t stateKey, const PropertySheet* localProperties, ShaderPassContext& context,
    SubProgram* const variants[kShaderStateProgramSlots], PassPrograms* out, const RenderStateOverride* overrides)
{
    const PropertySheet* global = &context.properties;
    if (out != nullptr)
        for (int e = 0; e < kShaderStateProgramSlots; ++e)
            out->stages[e] = variants[e];
    const int32_t result = variants[1] != nullptr ? variants[1]->GetInputChannelMask() : -1;
    if (device == nullptr)
        return result;

    if (device->IsThreadable())
    {
        GpuProgramStageEntry entries[kShaderStageEntryCount];
        // A null pointer marks an unused stage; the matching element of entries is then left unset
        // and must not be read. Both arrays are locals and end with this block.
        const GpuProgramStageEntry* stages[kShaderStageEntryCount] = {};
        for (int e = 0; e < kShaderStageEntryCount; ++e)
            if (variants[e] != nullptr)
            {
                entries[e] = GpuProgramStageEntry{variants[e]->GetGpuProgram(), &variants[e]->GetParameters()};
                stages[e] = &entries[e];
            }
        SetShadersThreadableFromStages(*static_cast<GfxBackendDevice*>(device), stages, localProperties, global);
    }
    else
    {
        MainThreadShaderSetup setup;
        for (int e = 0; e < kShaderStateProgramSlots; ++e)
            setup.variants[e] = variants[e];
        setup.localProperties = localProperties;
        setup.globalProperties = global;
        device->SetShadersMainThread(&setup);
    }
    device->ClearBuiltinsDirty();

    ShaderStateCacheEntry evaluated;
    const ShaderStateCacheEntry* states;
    if (m_EvaluateOnApply)
    {
        // This entry is not added to the cache, so sheets with different property values can share
        // a key without getting each other's states.
        evaluated.key = stateKey;
        CreateDeviceStates(*device, localProperties, global, evaluated);
        states = &evaluated;
    }
    else
        states = FindDeviceStates(stateKey);
    // Reached only if nothing was ever cached; the programs are set by then, but the render state
    // is left as it was.
    if (states == nullptr)
        return result;

    const DeviceBlendState* blend = states->blend;
    const DeviceDepthState* depth = states->depth;
    const DeviceRasterState* raster = states->raster;
    const DeviceStencilState* stencil = states->stencil;
    // Evaluated on each call and not clamped, because the reference is passed beside the stencil
    // state and is not baked into it.
    int32_t reference = TruncateStateValue(Evaluate(stencilRef, localProperties, global));
    // Each mask bit replaces a whole state object, not single fields; states whose bit is clear
    // keep the pass's own object.
    if (overrides != nullptr)
    {
        if (overrides->mask & kOverrideBlend)
            blend = overrides->blend;
        if (overrides->mask & kOverrideDepth)
            depth = overrides->depth;
        if (overrides->mask & kOverrideRaster)
            raster = overrides->raster;
        if (overrides->mask & kOverrideStencil)
        {
            stencil = overrides->stencil;
            // The overriding stencil state brings its own reference, so the pass's value is
            // dropped with it.
            reference = overrides->stencilRef;
        }
    }
    device->SetBlendState(blend);
    device->SetDepthState(depth);
    device->SetRasterState(raster);
    // When overrideByte is 0 the stencil state picked above is not set, even if it came from an
    // override; only the reference reaches the device.
    if (context.overrideByte != 0)
        device->SetStencilState(stencil, reference);
    else
        device->SetStencilRefWhenDisabled(reference);
    return result;
}
