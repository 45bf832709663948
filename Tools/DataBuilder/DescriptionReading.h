// The reading rules the description's entries share: a refusal names the key's place and what was
// expected; an absent key leaves the value as it is.
#pragma once

#include <rapidjson/document.h>

#include <cmath>
#include <string>

namespace DescriptionReading
{
// Readers that copy one JSON member into the caller's variable and return false, with error set,
// when they refuse it. Callers join them with ||, so the first refusal ends the chain and its text
// is the one kept. The caller puts the default in out beforehand. The object passed in must
// already be known to be a JSON object, since HasMember asserts on other kinds.
typedef rapidjson::Value JsonValue;

// Returns false in every case, so a check can set the error and refuse in one return statement.
inline bool Fail(std::string& error, const std::string& where, const char* what)
{
    error = where + ": " + what;
    return false;
}

// A finite number in [low, high].
inline bool ReadNumber(const JsonValue& object, const char* key, double& out, double low, double high, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    // The type test comes first because GetDouble asserts on a value that is not a number. Both
    // bounds are allowed: with 0 to 10, 10 passes and 10.5 is refused.
    if (!object[key].IsNumber() || !std::isfinite(object[key].GetDouble()) || object[key].GetDouble() < low || object[key].GetDouble() > high)
        return Fail(error, where + "." + key, "expected a number in range");
    out = object[key].GetDouble();
    return true;
}

inline bool ReadFloat(const JsonValue& object, const char* key, float& out, double low, double high, const std::string& where, std::string& error)
{
    // Starts from the current float, so an absent key writes the same value back; float to double
    // and back loses nothing.
    double value = out;
    if (!ReadNumber(object, key, value, low, high, where, error))
        return false;
    out = float(value);
    return true;
}

inline bool ReadInteger(const JsonValue& object, const char* key, int& out, int low, int high, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    // IsInt holds for whole numbers that fit 32 bits, so 2.0 and 3000000000 are refused whatever
    // the range.
    if (!object[key].IsInt() || object[key].GetInt() < low || object[key].GetInt() > high)
        return Fail(error, where + "." + key, "expected a whole number in range");
    out = object[key].GetInt();
    return true;
}

inline bool ReadBool(const JsonValue& object, const char* key, bool& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsBool())
        return Fail(error, where + "." + key, "expected true or false");
    out = object[key].GetBool();
    return true;
}

inline bool ReadText(const JsonValue& object, const char* key, std::string& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsString())
        return Fail(error, where + "." + key, "expected a string");
    out = object[key].GetString();
    return true;
}
// A finite number of any size, as a float.
inline bool ReadAnyFloat(const JsonValue& object, const char* key, float& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    // A key present with null is not an absent key: it fails here.
    if (!object[key].IsNumber() || !std::isfinite(object[key].GetDouble()))
        return Fail(error, where + "." + key, "expected a number");
    out = float(object[key].GetDouble());
    return true;
}

// The older entries' wording for a whole number outside [low, high].
inline bool ReadIntegerInRange(const JsonValue& object, const char* key, int& out, int low, int high, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsInt() || object[key].GetInt() < low || object[key].GetInt() > high)
        return Fail(error, where + "." + key, "expected an integer in range");
    out = object[key].GetInt();
    return true;
}

// Exactly count finite numbers ("expected 3 numbers" otherwise); out is written only when all are.
inline bool ReadFloatArray(const JsonValue& object, const char* key, float* out, unsigned count, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    const JsonValue& array = object[key];
    const std::string refusal = "expected " + std::to_string(count) + " numbers";
    if (!array.IsArray() || array.Size() != count)
        return Fail(error, where + "." + key, refusal.c_str());
    // Checks the whole array before the second loop writes: [1, 2, "x"] with count 3 leaves out
    // untouched.
    for (unsigned i = 0; i < count; ++i)
    {
        if (!array[i].IsNumber() || !std::isfinite(array[i].GetDouble()))
            return Fail(error, where + "." + key, refusal.c_str());
    }
    for (unsigned i = 0; i < count; ++i)
        out[i] = float(array[i].GetDouble());
    return true;
}
} // namespace DescriptionReading
