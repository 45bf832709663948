// The reading rules the description's entries share: a refusal names the key's place and what was
// expected; an absent key leaves the value as it is.
#pragma once

#include <rapidjson/document.h>

#include <cmath>
#include <string>

namespace DescriptionReading
{
typedef rapidjson::Value JsonValue;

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
    if (!object[key].IsNumber() || !std::isfinite(object[key].GetDouble()) || object[key].GetDouble() < low || object[key].GetDouble() > high)
        return Fail(error, where + "." + key, "expected a number in range");
    out = object[key].GetDouble();
    return true;
}

inline bool ReadFloat(const JsonValue& object, const char* key, float& out, double low, double high, const std::string& where, std::string& error)
{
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
} // namespace DescriptionReading
