// Tests of the SystemLanguage names and language codes.
#include "Runtime/Utilities/SystemLanguage.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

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
    const int values[] = {42, -1, 43};
    for (int value : values)
    {
        EXPECT_TRUE(SystemLanguageToName(static_cast<SystemLanguage>(value)).empty()) << value;
        EXPECT_TRUE(SystemLanguageToISOCode(static_cast<SystemLanguage>(value)).empty()) << value;
    }
}

TEST(SystemLanguage, NamesMatchExactly)
{
    const char* unrecognised[] = {"english", "English ", "Chinese Simplified", "", "Klingon"};
    for (const char* name : unrecognised)
        EXPECT_EQ(SystemLanguageUnknown, SystemLanguageFromName(EngineString(name))) << name;
}

TEST(SystemLanguage, LocaleCodesByTable)
{
    struct Case { const char* locale; SystemLanguage expected; };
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
