// The data builder's 2D physics entries.
#include "Tools/DataBuilder/Physics2DDescription.h"

#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"

#include <cmath>

namespace
{
    typedef rapidjson::Value JsonValue;

    bool Fail(std::string& error, const std::string& where, const char* what)
    {
        error = where + ": " + what;
        return false;
    }

    bool ReadNumber(const JsonValue& object, const char* key, float& out, const std::string& where, std::string& error)
    {
        if (!object.HasMember(key))
            return true;
        if (!object[key].IsNumber() || !std::isfinite(object[key].GetDouble()))
            return Fail(error, where + "." + key, "expected a number");
        out = static_cast<float>(object[key].GetDouble());
        return true;
    }

    bool ReadInteger(const JsonValue& object, const char* key, int& out, int low, int high, const std::string& where, std::string& error)
    {
        if (!object.HasMember(key))
            return true;
        if (!object[key].IsInt() || object[key].GetInt() < low || object[key].GetInt() > high)
            return Fail(error, where + "." + key, "expected a whole number in range");
        out = object[key].GetInt();
        return true;
    }

    bool ReadText(const JsonValue& object, const char* key, std::string& out, const std::string& where, std::string& error)
    {
        if (!object.HasMember(key))
            return true;
        if (!object[key].IsString())
            return Fail(error, where + "." + key, "expected a string");
        out = object[key].GetString();
        return true;
    }

    bool ReadPair(const JsonValue& object, const char* key, float* out, const std::string& where, std::string& error)
    {
        if (!object.HasMember(key))
            return true;
        const JsonValue& array = object[key];
        if (!array.IsArray() || array.Size() != 2 || !array[0].IsNumber() || !array[1].IsNumber())
            return Fail(error, where + "." + key, "expected 2 numbers");
        out[0] = static_cast<float>(array[0].GetDouble());
        out[1] = static_cast<float>(array[1].GetDouble());
        return true;
    }

    int32_t BodyTypeOf(const std::string& name)
    {
        return name == "static" ? kRigidbodyStatic : name == "kinematic" ? kRigidbodyKinematic : kRigidbodyDynamic;
    }
}

bool ReadPhysics2DObject(const JsonValue& object, Physics2DObjectDescription& out, const std::string& where, std::string& error)
{
    if (object.HasMember("rigidbody2D"))
    {
        const JsonValue& body = object["rigidbody2D"];
        const std::string at = where + ".rigidbody2D";
        if (!body.IsObject())
            return Fail(error, at, "expected an object");
        out.hasRigidbody = true;
        if (!ReadText(body, "bodyType", out.bodyType, at, error) || !ReadNumber(body, "mass", out.mass, at, error) ||
            !ReadNumber(body, "gravityScale", out.gravityScale, at, error) || !ReadNumber(body, "linearDrag", out.linearDrag, at, error) ||
            !ReadNumber(body, "angularDrag", out.angularDrag, at, error))
            return false;
        if (out.bodyType != "dynamic" && out.bodyType != "kinematic" && out.bodyType != "static")
            return Fail(error, at + ".bodyType", "expected \"dynamic\", \"kinematic\" or \"static\"");
    }
    if (object.HasMember("collider2D"))
    {
        const JsonValue& collider = object["collider2D"];
        const std::string at = where + ".collider2D";
        if (!collider.IsObject())
            return Fail(error, at, "expected an object");
        out.hasCollider = true;
        if (!ReadText(collider, "type", out.colliderType, at, error) || !ReadNumber(collider, "radius", out.radius, at, error) ||
            !ReadPair(collider, "offset", out.offset, at, error) || !ReadNumber(collider, "density", out.density, at, error))
            return false;
        if (collider.HasMember("isTrigger"))
        {
            if (!collider["isTrigger"].IsBool())
                return Fail(error, at + ".isTrigger", "expected true or false");
            out.isTrigger = collider["isTrigger"].GetBool();
        }
        if (out.colliderType != "circle")
            return Fail(error, at + ".type", "expected \"circle\"");
    }
    return true;
}

bool ReadPhysics2DSettings(const JsonValue& document, Physics2DSettingsDescription& out, std::string& error)
{
    if (!document.HasMember("physics2D"))
        return true;
    const JsonValue& settings = document["physics2D"];
    const std::string at = "description.physics2D";
    if (!settings.IsObject())
        return Fail(error, at, "expected an object");
    return ReadPair(settings, "gravity", out.gravity, at, error) &&
           ReadInteger(settings, "velocityIterations", out.velocityIterations, 1, 1000, at, error) &&
           ReadInteger(settings, "positionIterations", out.positionIterations, 1, 1000, at, error);
}

bool AddPhysics2DComponents(const Physics2DObjectDescription& description, GameObject& gameObject,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Component*>& added, std::string& error)
{
    if (description.hasRigidbody)
    {
        Object* object = make(&kTypeRecordRigidbody2D);
        if (object == nullptr)
        {
            error = "the engine cannot make 2D rigid bodies";
            return false;
        }
        Rigidbody2D* rigidbody = static_cast<Rigidbody2D*>(object);
        rigidbody->m_BodyType = BodyTypeOf(description.bodyType);
        rigidbody->m_Mass = description.mass;
        rigidbody->m_GravityScale = description.gravityScale;
        rigidbody->m_LinearDrag = description.linearDrag;
        rigidbody->m_AngularDrag = description.angularDrag;
        rigidbody->CheckConsistency();
        gameObject.AppendComponentWithoutNotification(rigidbody);
        added.push_back(rigidbody);
    }
    if (description.hasCollider)
    {
        Object* object = make(&kTypeRecordCircleCollider2D);
        if (object == nullptr)
        {
            error = "the engine cannot make 2D colliders";
            return false;
        }
        CircleCollider2D* circle = static_cast<CircleCollider2D*>(object);
        circle->SetRadius(description.radius);
        circle->m_Offset = Vector2f(description.offset[0], description.offset[1]);
        circle->m_Density = description.density;
        circle->m_IsTrigger = description.isTrigger;
        circle->CheckConsistency();
        gameObject.AppendComponentWithoutNotification(circle);
        added.push_back(circle);
    }
    return true;
}

void ApplyPhysics2DSettings(const Physics2DSettingsDescription& description, Physics2DSettings& settings)
{
    settings.m_Gravity = Vector2f(description.gravity[0], description.gravity[1]);
    settings.m_VelocityIterations = description.velocityIterations;
    settings.m_PositionIterations = description.positionIterations;
}
