// The user's language as a fixed enumeration, with its English names and language codes.
#pragma once

#include <cstdint>

class EngineString;

enum SystemLanguage : int32_t
{
    SystemLanguageAfrikaans = 0,
    SystemLanguageArabic = 1,
    SystemLanguageBasque = 2,
    SystemLanguageBelarusian = 3,
    SystemLanguageBulgarian = 4,
    SystemLanguageCatalan = 5,
    SystemLanguageChinese = 6,
    SystemLanguageCzech = 7,
    SystemLanguageDanish = 8,
    SystemLanguageDutch = 9,
    SystemLanguageEnglish = 10,
    SystemLanguageEstonian = 11,
    SystemLanguageFaroese = 12,
    SystemLanguageFinnish = 13,
    SystemLanguageFrench = 14,
    SystemLanguageGerman = 15,
    SystemLanguageGreek = 16,
    SystemLanguageHebrew = 17,
    SystemLanguageHungarian = 18,
    SystemLanguageIcelandic = 19,
    SystemLanguageIndonesian = 20,
    SystemLanguageItalian = 21,
    SystemLanguageJapanese = 22,
    SystemLanguageKorean = 23,
    SystemLanguageLatvian = 24,
    SystemLanguageLithuanian = 25,
    SystemLanguageNorwegian = 26,
    SystemLanguagePolish = 27,
    SystemLanguagePortuguese = 28,
    SystemLanguageRomanian = 29,
    SystemLanguageRussian = 30,
    SystemLanguageSerboCroatian = 31,
    SystemLanguageSlovak = 32,
    SystemLanguageSlovenian = 33,
    SystemLanguageSpanish = 34,
    SystemLanguageSwedish = 35,
    SystemLanguageThai = 36,
    SystemLanguageTurkish = 37,
    SystemLanguageUkrainian = 38,
    SystemLanguageVietnamese = 39,
    SystemLanguageChineseSimplified = 40,
    SystemLanguageChineseTraditional = 41,
    SystemLanguageUnknown = 42,
};

// Exact, case-sensitive names; Unknown when none matches.
SystemLanguage SystemLanguageFromName(const EngineString& name);
// Empty outside 0..41.
EngineString SystemLanguageToName(SystemLanguage language);
EngineString SystemLanguageToISOCode(SystemLanguage language);
// Case-sensitive two-letter prefix codes; "zh" anywhere (after the codes that sort before Czech)
// picks a Chinese form by "hans" / "hant" anywhere.
SystemLanguage SystemLanguageFromLocaleCode(const EngineString& locale);

// The whole two-letter code compared case-sensitively with every code of the language table,
// including the older forms "in" (Indonesian), "iw" (Hebrew) and "sr" (SerboCroatian).
SystemLanguage SystemLanguageFromLanguageCode(const EngineString& code);
// The first two characters of the first of LC_MESSAGES, LC_ALL and LANG that is set (even when
// empty); "en" when none is set or its value has at most one character.
EngineString GetLocaleLanguageCode();
// SystemLanguageFromLanguageCode of the locale's code, decided once per process.
SystemLanguage GetSystemLanguage();
// Test seam: decides the system language again at the next call.
void ResetSystemLanguageForTests();
