// The kit's text for every result code from 0 to 95.
#include "AudioKit.h"

namespace
{
// Turns a result code into a fixed English sentence by using the code itself as the index into an
// array. Codes without a meaning of their own keep a filler sentence, so that the later ones stay
// at their index. A compile-time check ties the array's length to the highest code that has a
// text, and the lookup tests a code against that same constant before it indexes. Nothing is
// allocated or changed at run time, so calls share only constant data and need no set order.
const char* const kResultTexts[] = {
    "No errors.", // 0
    "The sound is locked already; unlock it first. ", // 1
    "This operation does not apply to this kind of object. ", // 2
    "Result code 3 is not used by the kit. ", // 3
    "Result code 4 is not used by the kit. ", // 4
    "Result code 5 is not used by the kit. ", // 5
    "Result code 6 is not used by the kit. ", // 6
    "Result code 7 is not used by the kit. ", // 7
    "Result code 8 is not used by the kit. ", // 8
    "Result code 9 is not used by the kit. ", // 9
    "Every channel is in use, none is left to play on. ", // 10
    "Result code 11 is not used by the kit. ", // 11
    "Result code 12 is not used by the kit. ", // 12
    "Result code 13 is not used by the kit. ", // 13
    "That connection would feed a unit into itself. ", // 14
    "The unit is not connected there. ", // 15
    "Result code 16 is not used by the kit. ", // 16
    "Result code 17 is not used by the kit. ", // 17
    "Result code 18 is not used by the kit. ", // 18
    "The file could not be read, or what it holds is damaged. ", // 19
    "The file could not be moved to that position. ", // 20
    "Result code 21 is not used by the kit. ", // 21
    "The end of the file came before the data did. ", // 22
    "No such file. ", // 23
    "Result code 24 is not used by the kit. ", // 24
    "The data is in a format the kit does not play. ", // 25
    "Result code 26 is not used by the kit. ", // 26
    "Result code 27 is not used by the kit. ", // 27
    "Result code 28 is not used by the kit. ", // 28
    "Result code 29 is not used by the kit. ", // 29
    "This setting can only be changed before the system starts. ", // 30
    "Result code 31 is not used by the kit. ", // 31
    "Result code 32 is not used by the kit. ", // 32
    "The kit met a state it should never be in. ", // 33
    "Result code 34 is not used by the kit. ", // 34
    "Result code 35 is not used by the kit. ", // 35
    "An invalid object handle was used. ", // 36
    "A value passed in is out of range or missing. ", // 37
    "That position lies outside the sound. ", // 38
    "Result code 39 is not used by the kit. ", // 39
    "Result code 40 is not used by the kit. ", // 40
    "Result code 41 is not used by the kit. ", // 41
    "Result code 42 is not used by the kit. ", // 42
    "Not enough memory, or a size too large to allocate. ", // 43
    "Result code 44 is not used by the kit. ", // 44
    "Result code 45 is not used by the kit. ", // 45
    "Result code 46 is not used by the kit. ", // 46
    "Result code 47 is not used by the kit. ", // 47
    "Result code 48 is not used by the kit. ", // 48
    "Result code 49 is not used by the kit. ", // 49
    "Result code 50 is not used by the kit. ", // 50
    "Result code 51 is not used by the kit. ", // 51
    "Result code 52 is not used by the kit. ", // 52
    "Result code 53 is not used by the kit. ", // 53
    "The data is not ready yet; try again later. ", // 54
    "Result code 55 is not used by the kit. ", // 55
    "Result code 56 is not used by the kit. ", // 56
    "Result code 57 is not used by the kit. ", // 57
    "Result code 58 is not used by the kit. ", // 58
    "Result code 59 is not used by the kit. ", // 59
    "The audio output could not be opened. ", // 60
    "The audio output refused the mixer's format. ", // 61
    "A call of the audio output failed. ", // 62
    "Result code 63 is not used by the kit. ", // 63
    "Result code 64 is not used by the kit. ", // 64
    "Result code 65 is not used by the kit. ", // 65
    "Result code 66 is not used by the kit. ", // 66
    "Result code 67 is not used by the kit. ", // 67
    "Result code 68 is not used by the kit. ", // 68
    "Result code 69 is not used by the kit. ", // 69
    "No output plug-in with that handle is registered. ", // 70
    "Result code 71 is not used by the kit. ", // 71
    "Result code 72 is not used by the kit. ", // 72
    "Result code 73 is not used by the kit. ", // 73
    "The record driver could not start or keep recording. ", // 74
    "Result code 75 is not used by the kit. ", // 75
    "Result code 76 is not used by the kit. ", // 76
    "Result code 77 is not used by the kit. ", // 77
    "Result code 78 is not used by the kit. ", // 78
    "The system is not running; call init first. ", // 79
    "The kit does not support this. ", // 80
    "The system update could not deliver its callbacks. ", // 81
    "Result code 82 is not used by the kit. ", // 82
    "Result code 83 is not used by the kit. ", // 83
    "Result code 84 is not used by the kit. ", // 84
    "Result code 85 is not used by the kit. ", // 85
    "Result code 86 is not used by the kit. ", // 86
    "Result code 87 is not used by the kit. ", // 87
    "Result code 88 is not used by the kit. ", // 88
    "Result code 89 is not used by the kit. ", // 89
    "Result code 90 is not used by the kit. ", // 90
    "Result code 91 is not used by the kit. ", // 91
    "Result code 92 is not used by the kit. ", // 92
    "Result code 93 is not used by the kit. ", // 93
    "Result code 94 is not used by the kit. ", // 94
    "Result code 95 is not used by the kit. ", // 95
};
// Compares the number of entries with the highest code plus one, here 95 + 1 = 96. A dropped line
// fails the build, and so does a missing comma, because the compiler would join two neighbouring
// literals into one entry. Two sentences that changed places keep the count and pass, so the
// number behind each entry has to be checked by eye. A new highest code needs the constant and the
// array changed together.
static_assert(sizeof(kResultTexts) / sizeof(kResultTexts[0]) == FMOD_RESULT_LAST_TEXT + 1, "one text per code");
}

// Callers need not test the code first, since values outside the table get a text too. The pointer
// refers to a string literal: it stays valid until the program ends and must not be freed or
// written to. Except for code 0, the texts in the table end in a space, which matters to a caller
// that appends or compares them.
const char* FMOD_ErrorString(FMOD_RESULT result)
{
    // Both ends are tested because the value becomes an array index below. Codes 0 and 95 pass,
    // while -1 and 96 get the fallback, which is not part of the array.
    if (result < 0 || result > FMOD_RESULT_LAST_TEXT)
        return "Unknown error.";
    // No offset is needed: code 23 picks the entry marked 23, "No such file. ".
    return kResultTexts[result];
}
