// The default materials of user-interface elements that name none: made on first request from a
// built-in shader found by name, unless the active render pipeline supplies its own.
#pragma once

class Material;

inline constexpr char kDefaultUIShaderName[] = "UI/Default";
inline constexpr char kDefaultUIMaterialName[] = "Default UI Material";
inline constexpr char kETC1UIShaderName[] = "UI/DefaultETC1";
inline constexpr char kETC1UIMaterialName[] = "ETC1 Supported UI Material";

Material* GetDefaultCanvasMaterial();
Material* GetETC1SupportedCanvasMaterial();
// Tests: forgets the cached materials (the object model owns them).
void ForgetDefaultCanvasMaterialsForTests();
