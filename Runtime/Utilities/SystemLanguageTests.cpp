// Tests of the SystemLanguage names and language codes.
#include "Runtime/Utilities/SystemLanguage.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Checks the language table in both directions and the choice of the system language from the
// environment. The table tests compare names and codes with fixed expectations, including near
// misses that must give Unknown. The environment tests replace the locale variables through
// ScopedLocaleEnvironment. Because GetSystemLanguage keeps its answer for the whole process, they
// call ResetSystemLanguageForTests before relying on a new environment, and again at the end so
// that no answer leaks into another test.
TEST(SystemLanguage, NamesAndCodesRoundTripForEveryLanguage)
{
    for (int i = 0; i < SystemLanguageUnknown; ++i)
    {
        SystemLanguage language = static_cast<SystemLanguage>(i);
        EngineString name = SystemLanguageToName(language);
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_EQ(kMemString, name.GetLabel());
        EXPECT_EQ(language, SystemLanguageFromName(name)) << name.c_str();
        EngineString code = SystemLanguageToISOCode(language);
        // SerboCroatian is produced as "hr" but only "sr" is taken back.
        if (language != SystemLanguageSerboCroatian)
        {
            // This also covers the script forms: "zh-hans" is caught at the Chinese row and then
            // told apart by "hans".
            EXPECT_EQ(language, SystemLanguageFromLocaleCode(code)) << code.c_str();
        }
    }
}

TEST(SystemLanguage, TableSpotChecks)
{
    struct Case { SystemLanguage language; const char* name; const char* code; };
    const Case cases[] = {
        {SystemLanguageAfrikaans, "Afrikaans", "af"},
        {SystemLanguageChinese, "Chinese", "zh"},
        {SystemLanguageCzech, "Czech", "cs"},
        {SystemLanguageEnglish, "English", "en"},
        {SystemLanguageSerboCroatian, "SerboCroatian", "hr"},
        {SystemLanguageVietnamese, "Vietnamese", "vi"},
        {SystemLanguageChineseSimplified, "ChineseSimplified", "zh-hans"},
        {SystemLanguageChineseTraditional, "ChineseTraditional", "zh-hant"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(EngineString(c.name), SystemLanguageToName(c.language));
        EXPECT_EQ(EngineString(c.code), SystemLanguageToISOCode(c.language));
    }
}

TEST(SystemLanguage, ValuesOutsideTheTableHaveNoNameOrCode)
{
    // 42 is SystemLanguageUnknown itself; -1 and 43 lie just outside the enumerators on either
    // side.
    const int values[] = {42, -1, 43};
    for (int value : values)
    {
        EXPECT_TRUE(SystemLanguageToName(static_cast<SystemLanguage>(value)).empty()) << value;
        EXPECT_TRUE(SystemLanguageToISOCode(static_cast<SystemLanguage>(value)).empty()) << value;
    }
}

TEST(SystemLanguage, NamesMatchExactly)
{
    // Differences in case, a trailing space and an inner space each have to prevent a match.
    const char* unrecognised[] = {"english", "English ", "Chinese Simplified", "", "Klingon"};
    for (const char* name : unrecognised)
        EXPECT_EQ(SystemLanguageUnknown, SystemLanguageFromName(EngineString(name))) << name;
}

TEST(SystemLanguage, LocaleCodesByTable)
{
    struct Case { const char* locale; SystemLanguage expected; };
    // "ca_zh" and "cs_zh" pin the scan order: Catalan (5) is compared before the Chinese row (6)
    // and wins, while Czech (7) comes after it and loses to "zh". "hr_HR" is Unknown because this
    // lookup accepts only "sr" for SerboCroatian.
    const Case cases[] = {
        {"zh_TW.UTF-8", SystemLanguageChinese},
        {"zh-Hant", SystemLanguageChinese},
        {"zh-hant", SystemLanguageChineseTraditional},
        {"zh-hans-CN", SystemLanguageChineseSimplified},
        {"zh-hans-hant", SystemLanguageChineseSimplified},
        {"sr_RS", SystemLanguageSerboCroatian},
        {"hr_HR", SystemLanguageUnknown},
        {"e", SystemLanguageUnknown},
        {"", SystemLanguageUnknown},
        {"EN_us", SystemLanguageUnknown},
        {"en_US.UTF-8", SystemLanguageEnglish},
        {"de", SystemLanguageGerman},
        {"ca_zh", SystemLanguageCatalan},
        {"cs_zh", SystemLanguageChinese},
        {"x-zh", SystemLanguageChinese},
        {"pt_BR", SystemLanguagePortuguese},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SystemLanguageFromLocaleCode(EngineString(c.locale))) << c.locale;
}

namespace
{
// Sets the three locale variables for one case (null unsets) and restores them afterwards.
class ScopedLocaleEnvironment
{
public:
    // Saves each old value before changing that variable, so the destructor can put back what was
    // there when the object was made.
    ScopedLocaleEnvironment(const char* messages, const char* all, const char* lang)
    {
        const char* values[3] = {messages, all, lang};
        for (int i = 0; i < 3; ++i)
        {
            const char* old = getenv(kNames[i]);
            // Unset and empty are recorded separately, because an empty variable stops the search
            // in GetLocaleLanguageCode while an unset one is passed over.
            m_Had[i] = old != nullptr;
            // The text is copied because the pointer from getenv may not survive the setenv or
            // unsetenv below.
            m_Old[i] = old != nullptr ? old : "";
            if (values[i] != nullptr)
                setenv(kNames[i], values[i], 1);
            else
                unsetenv(kNames[i]);
        }
    }
    ~ScopedLocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i)
        {
            // A variable that was absent before is removed again rather than left behind as an
            // empty string.
            if (m_Had[i])
                setenv(kNames[i], m_Old[i].c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[3] = {"LC_MESSAGES", "LC_ALL", "LANG"};
    bool m_Had[3];
    std::string m_Old[3];
};
}

TEST(SystemLanguage, LocaleCodeAndLanguageFromTheEnvironment)
{
    struct Case { const char* messages; const char* all; const char* lang; const char* code; SystemLanguage language; };
    // The rows cover precedence and fallback: LC_MESSAGES beats LC_ALL, which beats LANG. "C" has
    // a single character and falls back to "en", whereas "POSIX" is long enough to yield "PO",
    // which no language uses. Both "hr" and "sr" lead to SerboCroatian.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de", SystemLanguageGerman},
        {"", nullptr, "fr_FR", "en", SystemLanguageEnglish},
        {nullptr, "it_IT", "fr_FR", "it", SystemLanguageItalian},
        {"sv_SE", "it_IT", "fr_FR", "sv", SystemLanguageSwedish},
        {nullptr, nullptr, "C", "en", SystemLanguageEnglish},
        {nullptr, nullptr, "POSIX", "PO", SystemLanguageUnknown},
        {nullptr, nullptr, "EN_US", "EN", SystemLanguageUnknown},
        {nullptr, nullptr, "zh_TW.UTF-8", "zh", SystemLanguageChinese},
        {nullptr, nullptr, "iw_IL", "iw", SystemLanguageHebrew},
        {nullptr, nullptr, "in_ID", "in", SystemLanguageIndonesian},
        {nullptr, nullptr, "sr_RS", "sr", SystemLanguageSerboCroatian},
        {nullptr, nullptr, "hr_HR", "hr", SystemLanguageSerboCroatian},
        {nullptr, nullptr, nullptr, "en", SystemLanguageEnglish},
    };
    for (const Case& c : cases)
    {
        // Lives for one pass of the loop, so the original variables are back before the next case
        // saves them.
        ScopedLocaleEnvironment environment(c.messages, c.all, c.lang);
        // Without this, the German answer of the first case would be returned for all later ones.
        ResetSystemLanguageForTests();
        EXPECT_EQ(EngineString(c.code), GetLocaleLanguageCode()) << c.lang;
        EXPECT_EQ(c.language, GetSystemLanguage()) << c.lang;
    }
    // Drops the answer of the last case; the original environment is already restored here.
    ResetSystemLanguageForTests();
}

TEST(SystemLanguage, SystemLanguageIsDecidedOnce)
{
    ResetSystemLanguageForTests();
    {
        ScopedLocaleEnvironment environment(nullptr, nullptr, "ja_JP");
        EXPECT_EQ(SystemLanguageJapanese, GetSystemLanguage());
    }
    // The block above has ended and LANG now says Korean, so a Japanese answer below can only be
    // the kept one.
    ScopedLocaleEnvironment environment(nullptr, nullptr, "ko_KR");
    EXPECT_EQ(SystemLanguageJapanese, GetSystemLanguage());
    ResetSystemLanguageForTests();
}

TEST(SystemLanguage, LanguageCodesCompareAsWholeStrings)
{
    struct Case { const char* code; SystemLanguage language; };
    // "zh-hans" is Unknown although the table produces it, because the scan in
    // SystemLanguageFromLanguageCode ends at Vietnamese. "d" and "De" show that neither a partial
    // code nor another case matches.
    const Case cases[] = {
        {"af", SystemLanguageAfrikaans}, {"vi", SystemLanguageVietnamese}, {"he", SystemLanguageHebrew},
        {"id", SystemLanguageIndonesian}, {"zh", SystemLanguageChinese}, {"zh-hans", SystemLanguageUnknown},
        {"d", SystemLanguageUnknown}, {"", SystemLanguageUnknown}, {"De", SystemLanguageUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.language, SystemLanguageFromLanguageCode(EngineString(c.code))) << c.code;
}
