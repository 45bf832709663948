// The built-in GUI skin, made as the GUI module's generated skin looks, so that a game reading it
// draws what a game without it draws.
#include "Tools/DataBuilder/BuiltinGUISkin.h"

#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleFieldHandlers.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataBuilder/BuilderScriptRuntime.h"

#include <cstring>
#include <vector>

namespace
{
// Together with the class name this must match the managed assembly exactly; otherwise the lookup
// in the constructor gives null and HasGUIModule reports false.
const char kGUINamespace[] = "KavriEngine";

// Has no alpha, as MakeNineSlice writes every texel fully opaque.
struct SkinColor
{
    uint8_t r, g, b;
};

// A 16 x 16 look whose outer 'border' texels are the edge colour, drawn unfiltered and clamped.
Texture2D* MakeNineSlice(const std::function<Object*(const TypeRecord*)>& make, const char* name, SkinColor fill, SkinColor edge, int border)
{
    constexpr int32_t kSize = 16;
    Texture2D* texture = static_cast<Texture2D*>(make(&kTypeRecordTexture2D));
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->InitTexture(kSize, kSize, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2);
    // Four bytes per texel to match kRGBA32: 16 * 16 * 4 = 1024 bytes.
    std::vector<uint8_t> texels(size_t(kSize) * kSize * 4);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            // With a border of 3, columns and rows 0 to 2 and 13 to 15 take the edge colour,
            // leaving a 10 x 10 fill from 3 to 12.
            const bool onEdge = x < border || y < border || x >= kSize - border || y >= kSize - border;
            const SkinColor c = onEdge ? edge : fill;
            // Rows are stored one after another: x = 5, y = 2 starts at byte (2 * 16 + 5) * 4 =
            // 148.
            uint8_t* texel = &texels[(size_t(y) * kSize + size_t(x)) * 4];
            texel[0] = c.r;
            texel[1] = c.g;
            texel[2] = c.b;
            texel[3] = 255;
        }
    texture->LoadRawTextureData(texels.data(), int64_t(texels.size()));
    texture->GetSettingsForWriting().m_FilterMode = 0;
    texture->GetSettingsForWriting().m_WrapU = 1;
    texture->GetSettingsForWriting().m_WrapV = 1;
    return texture;
}

// The first field of the managed style holds the pointer to its native record, which is read here
// from the object's memory. The result refers to that record and is no copy, so changes made
// through it change the style itself. The style's constructor must have run before.
GUIStyle& NativeStyle(MonoObject* style)
{
    GUIStyle* record = nullptr;
    std::memcpy(&record, reinterpret_cast<uint8_t*>(style) + kManagedFirstFieldOffset, sizeof(record));
    return *record;
}

// Takes both horizontal insets first, then both vertical ones: 6, 6, 3, 3 means 6 at the left and
// right and 3 at the top and bottom.
void SetInsets(RectOffset& slot, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    slot = RectOffset{left, right, top, bottom};
}

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);
} // namespace

// The style class as the module names it; nothing else of the module is needed to write styles.
struct BuiltinGUISkinScope::Module : IMGUIModuleInterface
{
    // Stays null when the assembly or the class is not found; HasGUIModule and MakeSkin both test
    // it.
    MonoClass* styleClass = nullptr;
    // Put back by the destructor, so nested scopes must end in the reverse order of their
    // creation.
    IMGUIModuleInterface* previous = nullptr;
    MonoClass* GetGUIStyleClass() override { return styleClass; }
    // The leading :: is needed: without it the name would mean this method, which would call
    // itself without end.
    GUIStyleFieldFunctions GetGUIStyleFieldFunctions(uint8_t kind) override { return ::GetGUIStyleFieldFunctions(kind); }
};

// Known before any script class is looked at, since the script caches note their style fields then.
BuiltinGUISkinScope::BuiltinGUISkinScope() : m_Module(new Module)
{
    // Without a script manager there are no images to search, and the scope simply works without a
    // style class.
    if (MonoManager* manager = GetMonoManagerInstanceIfPresent())
        for (MonoImage* image : manager->GetImages())
            if (image != nullptr && manager->GetAssemblyNameOfImage(image) == kBuiltinGUISkinAssembly)
                m_Module->styleClass = g_MonoFunctions.mono_class_from_name(image, kGUINamespace, "GUIStyle");
    // Has to be read before the next line replaces it.
    m_Module->previous = GetIMGUIModule();
    // Installed after the style class is known and before the handler sets are created again
    // below, so that they can pick the class up from this module.
    SetIMGUIModule(m_Module.get());
    // The field transfers were set up when the runtime started, without the style row.
    CreateSerializationHandlerSets();
}

// The handler sets keep their style row: it names the class and the module's own functions only.
BuiltinGUISkinScope::~BuiltinGUISkinScope()
{
    // Runs before m_Module is released, so the global pointer does not outlive the module it
    // names.
    SetIMGUIModule(m_Module->previous);
}

bool BuiltinGUISkinScope::HasGUIModule() const
{
    return m_Module->styleClass != nullptr;
}

// Works in a fixed order: check the runtime and classes, make the objects, attach the script,
// create the styles in the managed instance, fill them in, then hand everything over through add.
// As add comes last, a failure at any step adds nothing, though make may already have been called.
bool BuiltinGUISkinScope::MakeSkin(MonoScript* script, const std::function<Object*(const TypeRecord*)>& make,
    const std::function<void(Object*, int64_t)>& add, std::string& error)
{
    // Tested first because the later steps call into Mono, which needs the runtime running.
    if (!IsBuilderScriptRuntimeRunning())
    {
        error = "the built-in GUI skin needs the builder's managed runtime";
        return false;
    }
    // A new style makes its record through the module's calls.
    static const bool s_Registered = (RegisterIMGUIBindings(), true);
    (void)s_Registered;

    if (script == nullptr)
    {
        error = "the built-in GUI skin needs its script asset";
        return false;
    }
    MonoClass* skinClass = script->GetManagedClass();
    MonoClass* styleClass = m_Module->styleClass;
    if (skinClass == nullptr || styleClass == nullptr)
    {
        error = std::string("no GUISkin and GUIStyle in ") + kBuiltinGUISkinAssembly;
        return false;
    }

    // The three button looks share one edge colour and border width and differ only in fill, so a
    // single inset setting fits them all.
    Texture2D* box = MakeNineSlice(make, "box", {40, 48, 96}, {230, 200, 60}, 3);
    Texture2D* button = MakeNineSlice(make, "button", {60, 140, 70}, {20, 60, 25}, 2);
    Texture2D* hover = MakeNineSlice(make, "button hover", {80, 170, 90}, {20, 60, 25}, 2);
    Texture2D* active = MakeNineSlice(make, "button active", {30, 90, 40}, {20, 60, 25}, 2);
    MonoBehaviour* skin = static_cast<MonoBehaviour*>(make(MonoBehaviour::GetTypeRecord()));
    if (box == nullptr || button == nullptr || hover == nullptr || active == nullptr || skin == nullptr)
    {
        error = "the engine cannot make the built-in GUI skin's objects";
        return false;
    }
    skin->SetName("GameSkin");
    // The script must be set before GetInstance, since it decides the class of the managed
    // instance.
    skin->SetScript(script->GetInstanceID(), nullptr);
    MonoObject* instance = skin->GetInstance();
    if (instance == nullptr)
    {
        error = "no instance of GUISkin could be made";
        return false;
    }

    MonoDomain* domain = g_MonoFunctions.mono_domain_get();
    // Creates one managed style, stores it in the named field of the skin and returns its native
    // record to be filled in. It gives null when the skin class has no such field or the object
    // cannot be made; the callers' results are tested together afterwards.
    auto newStyle = [&](const char* field, const char* name) -> GUIStyle* {
        MonoClassField* slot = FindManagedField(skinClass, field);
        MonoObject* style = slot != nullptr ? g_MonoFunctions.mono_object_new(domain, styleClass) : nullptr;
        if (style == nullptr)
            return nullptr;
        // mono_object_new only allocates; this call runs the constructor, which creates the native
        // record that NativeStyle reads.
        g_MonoFunctions.mono_runtime_object_init(style);
        if (&NativeStyle(style) == nullptr)
            return nullptr;
        // For a field of reference type Mono takes the object pointer itself, not its address.
        // From here on the skin instance refers to the style, which keeps it from being collected.
        g_MonoFunctions.mono_field_set_value(instance, slot, style);
        GUIStyle& record = NativeStyle(style);
        record.m_Name = EngineString(name, kMemString);
        return &record;
    };
    GUIStyle* boxStyle = newStyle("m_box", "box");
    GUIStyle* buttonStyle = newStyle("m_button", "button");
    GUIStyle* toggleStyle = newStyle("m_toggle", "toggle");
    GUIStyle* labelStyle = newStyle("m_label", "label");
    GUIStyle* windowStyle = newStyle("m_window", "window");
    if (boxStyle == nullptr || buttonStyle == nullptr || toggleStyle == nullptr || labelStyle == nullptr || windowStyle == nullptr)
    {
        error = "the GUISkin's styles could not be made";
        return false;
    }
    boxStyle->m_Normal.m_Background = box->GetInstanceID();
    boxStyle->m_Normal.m_TextColor = kWhite;
    // Equals the border width given to MakeNineSlice for the box, so the edge keeps its thickness
    // while the middle stretches. The two numbers have to change together.
    SetInsets(boxStyle->m_Border, 3, 3, 3, 3);
    SetInsets(boxStyle->m_Padding, 4, 4, 4, 4);
    boxStyle->m_Alignment = 1; // upper centre: the title above what the box holds

    // Each state has its own background and text colour, so all three are set.
    buttonStyle->m_Normal.m_Background = button->GetInstanceID();
    buttonStyle->m_Hover.m_Background = hover->GetInstanceID();
    buttonStyle->m_Active.m_Background = active->GetInstanceID();
    buttonStyle->m_Normal.m_TextColor = kWhite;
    buttonStyle->m_Hover.m_TextColor = kWhite;
    buttonStyle->m_Active.m_TextColor = kWhite;
    // Matches the border of 2 in all three button textures.
    SetInsets(buttonStyle->m_Border, 2, 2, 2, 2);
    SetInsets(buttonStyle->m_Padding, 6, 6, 3, 3);
    buttonStyle->m_Alignment = 4; // middle centre

    // The assignment below copies the whole record, name included, so the name is saved and put
    // back; otherwise the toggle would be called "button". The copy has to follow the button's
    // setup to pick up its finished look.
    const EngineString toggleName = toggleStyle->m_Name;
    *toggleStyle = *buttonStyle;
    toggleStyle->m_Name = toggleName;

    // A label gets no background, only text.
    labelStyle->m_Normal.m_TextColor = kWhite;
    SetInsets(labelStyle->m_Padding, 2, 2, 2, 2);
    labelStyle->m_WordWrap = true;

    // Same save and restore as for the toggle: the window takes the box's background, insets and
    // upper centre alignment but keeps its own name.
    const EngineString windowName = windowStyle->m_Name;
    *windowStyle = *boxStyle;
    windowStyle->m_Name = windowName;

    // Each object is paired with its own fixed ID constant, so the identity of an object does not
    // depend on the order in which it was made. The styles refer to the textures by instance ID,
    // so the textures are handed over along with the skin.
    add(skin, kBuiltinGUISkinLocalID);
    add(box, kBuiltinGUISkinBoxLocalID);
    add(active, kBuiltinGUISkinButtonActiveLocalID);
    add(hover, kBuiltinGUISkinButtonHoverLocalID);
    add(button, kBuiltinGUISkinButtonLocalID);
    return true;
}
