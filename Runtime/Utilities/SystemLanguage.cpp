// SystemLanguage names and language codes.
#include "Runtime/Utilities/SystemLanguage.h"

#include "Runtime/Containers/EngineString.h"

#include <cstdlib>

// Translates between SystemLanguage values, English names and language codes through one table,
// and derives the user's language from the environment. The enum value is the row index, so
// turning a language into text is a bounds-checked lookup, while turning text into a language
// scans the rows in order and the first match wins. GetSystemLanguage passes the code from
// GetLocaleLanguageCode to SystemLanguageFromLanguageCode and keeps the answer in s_SystemLanguage
// until it is reset.
struct LanguageEntry
{
    const char* name;
    const char* producedCode;
    // Two-letter prefix accepted back; the Chinese forms are matched separately.
    const char* acceptedCode;
};

// Rows must stay in enum order, because the index is cast straight to SystemLanguage. The array
// length is fixed at 42, so a forgotten row would still compile and leave null pointers in the
// last one.
static const LanguageEntry kLanguages[SystemLanguageUnknown] = {
    {"Afrikaans", "af", "af"},
    {"Arabic", "ar", "ar"},
    {"Basque", "eu", "eu"},
    {"Belarusian", "be", "be"},
    {"Bulgarian", "bg", "bg"},
    {"Catalan", "ca", "ca"},
    {"Chinese", "zh", nullptr},
    {"Czech", "cs", "cs"},
    {"Danish", "da", "da"},
    {"Dutch", "nl", "nl"},
    {"English", "en", "en"},
    {"Estonian", "et", "et"},
    {"Faroese", "fo", "fo"},
    {"Finnish", "fi", "fi"},
    {"French", "fr", "fr"},
    {"German", "de", "de"},
    {"Greek", "el", "el"},
    {"Hebrew", "he", "he"},
    {"Hungarian", "hu", "hu"},
    {"Icelandic", "is", "is"},
    {"Indonesian", "id", "id"},
    {"Italian", "it", "it"},
    {"Japanese", "ja", "ja"},
    {"Korean", "ko", "ko"},
    {"Latvian", "lv", "lv"},
    {"Lithuanian", "lt", "lt"},
    {"Norwegian", "no", "no"},
    {"Polish", "pl", "pl"},
    {"Portuguese", "pt", "pt"},
    {"Romanian", "ro", "ro"},
    {"Russian", "ru", "ru"},
    // Produced as "hr", but only "sr" is taken back.
    {"SerboCroatian", "hr", "sr"},
    {"Slovak", "sk", "sk"},
    {"Slovenian", "sl", "sl"},
    {"Spanish", "es", "es"},
    {"Swedish", "sv", "sv"},
    {"Thai", "th", "th"},
    {"Turkish", "tr", "tr"},
    {"Ukrainian", "uk", "uk"},
    {"Vietnamese", "vi", "vi"},
    {"ChineseSimplified", "zh-hans", nullptr},
    {"ChineseTraditional", "zh-hant", nullptr},
};

SystemLanguage SystemLanguageFromName(const EngineString& name)
{
    for (int i = 0; i < SystemLanguageUnknown; ++i)
    {
        if (name == kLanguages[i].name)
            return static_cast<SystemLanguage>(i);
    }
    return SystemLanguageUnknown;
}

EngineString SystemLanguageToName(SystemLanguage language)
{
    // SystemLanguageUnknown (42) is refused along with negative values, since the table has no row
    // for it.
    if (language < 0 || language >= SystemLanguageUnknown)
        return EngineString(kMemString);
    return EngineString(kLanguages[language].name, kMemString);
}

EngineString SystemLanguageToISOCode(SystemLanguage language)
{
    if (language < 0 || language >= SystemLanguageUnknown)
        return EngineString(kMemString);
    return EngineString(kLanguages[language].producedCode, kMemString);
}

SystemLanguage SystemLanguageFromLocaleCode(const EngineString& locale)
{
    // Stopping at Vietnamese (39) keeps the two Chinese script rows, whose acceptedCode is null,
    // away from Compare.
    for (int i = 0; i <= SystemLanguageVietnamese; ++i)
    {
        if (i == SystemLanguageChinese)
        {
            if (locale.Find("zh", 0) != EngineString::npos)
            {
                // "hans" is tried first, so "zh-hans-hant" is Simplified; "zh-Hant" matches
                // neither form and stays plain Chinese.
                if (locale.Find("hans", 0) != EngineString::npos)
                    return SystemLanguageChineseSimplified;
                if (locale.Find("hant", 0) != EngineString::npos)
                    return SystemLanguageChineseTraditional;
                return SystemLanguageChinese;
            }
            // The Chinese row has a null acceptedCode too, so it must not fall through to Compare.
            continue;
        }
        if (locale.Compare(0, 2, kLanguages[i].acceptedCode) == 0)
            return static_cast<SystemLanguage>(i);
    }
    return SystemLanguageUnknown;
}

SystemLanguage SystemLanguageFromLanguageCode(const EngineString& code)
{
    struct OlderCode { const char* code; SystemLanguage language; };
    static const OlderCode kOlderCodes[] = {
        {"in", SystemLanguageIndonesian}, {"iw", SystemLanguageHebrew}, {"sr", SystemLanguageSerboCroatian}};
    for (int i = 0; i <= SystemLanguageVietnamese; ++i)
    {
        if (code == kLanguages[i].producedCode)
            return static_cast<SystemLanguage>(i);
    }
    // Reached only when no produced code matched; "sr" is needed here because the table produces
    // "hr" for SerboCroatian.
    for (const OlderCode& older : kOlderCodes)
    {
        if (code == older.code)
            return older.language;
    }
    return SystemLanguageUnknown;
}

EngineString GetLocaleLanguageCode()
{
    static const char* const kVariables[] = {"LC_MESSAGES", "LC_ALL", "LANG"};
    for (const char* variable : kVariables)
    {
        const char* value = getenv(variable);
        if (value == nullptr)
            continue;
        // Testing value[0] first keeps value[1] from being read beyond the terminator of an empty
        // value.
        if (value[0] != 0 && value[1] != 0)
            return EngineString(value, 2);
        // A variable that is set but too short ends the search: with LC_MESSAGES empty and LANG
        // "fr_FR", the result is "en".
        break;
    }
    return EngineString("en");
}

// -1 means not decided yet. It lies outside the enumerators, so Unknown (42) can be kept as a real
// answer.
static SystemLanguage s_SystemLanguage = static_cast<SystemLanguage>(-1);

SystemLanguage GetSystemLanguage()
{
    if (s_SystemLanguage == -1)
        s_SystemLanguage = SystemLanguageFromLanguageCode(GetLocaleLanguageCode());
    return s_SystemLanguage;
}

void ResetSystemLanguageForTests()
{
    s_SystemLanguage = static_cast<SystemLanguage>(-1);
}
