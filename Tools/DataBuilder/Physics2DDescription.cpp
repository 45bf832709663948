// The data builder's 2D physics entries.
#include "Tools/DataBuilder/Physics2DDescription.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CapsuleCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"
#include "Modules/Physics2D/Joints/HingeJoint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"

#include <cmath>

using namespace DescriptionReading;

namespace
{
    // Turns the 2D physics entries of a game description into engine components in two stages. The
    // Read functions check the JSON and fill plain description structs, stopping at the first bad
    // value with its dotted path in the error. AddPhysics2DComponents later makes a component for
    // each part whose has-flag was set, and ApplyPhysics2DSettings copies the game-wide values.
    // The second stage doesn't check names again: an unknown one would quietly become a default
    // kind, so a description has to pass the reading stage first.
    typedef rapidjson::Value JsonValue;

    // [[x, y], ...] of at least two points, flattened.
    bool ReadPoints(const JsonValue& object, const char* key, std::vector<float>& out, const std::string& where, std::string& error)
    {
        if (!object.HasMember(key))
            return true;
        const JsonValue& array = object[key];
        if (!array.IsArray() || array.Size() < 2)
            return Fail(error, where + "." + key, "expected at least 2 points");
        // Drops the default points, which would otherwise stay in front of the ones read.
        out.clear();
        for (rapidjson::SizeType i = 0; i < array.Size(); ++i)
        {
            const JsonValue& point = array[i];
            // The order matters: the kind and length of the point are tested before its elements
            // are touched, and each element is known to be a number before GetDouble() is called,
            // as RapidJSON asserts on a wrong kind.
            if (!point.IsArray() || point.Size() != 2 || !point[0].IsNumber() || !point[1].IsNumber() || !std::isfinite(point[0].GetDouble()) ||
                !std::isfinite(point[1].GetDouble()))
                return Fail(error, where + "." + key, "expected points of 2 numbers");
            out.push_back(static_cast<float>(point[0].GetDouble()));
            out.push_back(static_cast<float>(point[1].GetDouble()));
        }
        return true;
    }

    // Fills the joint part of the description. The flag is set before the fields are read, so
    // after a failure out can claim a joint that is only half read; callers must give up on false.
    bool ReadJoint(const JsonValue& joint, Physics2DObjectDescription& out, const std::string& at, std::string& error)
    {
        if (!joint.IsObject())
            return Fail(error, at, "expected an object");
        out.hasJoint = true;
        // The chain stops at the first field that fails, so the error speaks of that one and later
        // fields keep their earlier values.
        if (!ReadText(joint, "type", out.jointType, at, error) || !ReadFloatArray(joint, "anchor", out.anchor, 2, at, error) ||
            !ReadBool(joint, "useLimits", out.useLimits, at, error) || !ReadFloatArray(joint, "limits", out.limits, 2, at, error) ||
            !ReadBool(joint, "useMotor", out.useMotor, at, error) || !ReadFloatArray(joint, "motor", out.motor, 2, at, error) ||
            !ReadBool(joint, "enableCollision", out.enableCollision, at, error) || !ReadAnyFloat(joint, "breakForce", out.breakForce, at, error) ||
            !ReadAnyFloat(joint, "breakTorque", out.breakTorque, at, error))
            return false;
        // Checked after the other fields, so an entry with both a bad anchor and an unknown type
        // is reported for its anchor.
        if (out.jointType != "hinge")
            return Fail(error, at + ".type", "expected \"hinge\"");
        return true;
    }

    // Works as ReadJoint does, with the flag set first and the type's name checked last.
    bool ReadEffector(const JsonValue& effector, Physics2DObjectDescription& out, const std::string& at, std::string& error)
    {
        if (!effector.IsObject())
            return Fail(error, at, "expected an object");
        out.hasEffector = true;
        if (!ReadText(effector, "type", out.effectorType, at, error) || !ReadBool(effector, "useOneWay", out.useOneWay, at, error) ||
            !ReadAnyFloat(effector, "surfaceArc", out.surfaceArc, at, error) || !ReadAnyFloat(effector, "sideArc", out.sideArc, at, error) ||
            !ReadBool(effector, "useSideFriction", out.useSideFriction, at, error) ||
            !ReadBool(effector, "useSideBounce", out.useSideBounce, at, error) ||
            !ReadAnyFloat(effector, "rotationalOffset", out.rotationalOffset, at, error) ||
            !ReadInteger(effector, "colliderMask", out.colliderMask, INT32_MIN, INT32_MAX, at, error))
            return false;
        // AddPhysics2DComponents makes a platform effector without looking at the type, so this
        // check is what keeps other names from turning into one.
        if (out.effectorType != "platform")
            return Fail(error, at + ".type", "expected \"platform\"");
        return true;
    }

    // Anything but the three tested names gives a circle. ReadPhysics2DObject refuses unknown
    // names beforehand, so a new collider kind has to be added to its check as well as here, or it
    // would be built as a circle.
    const TypeRecord* ColliderTypeOf(const std::string& name)
    {
        if (name == "box")
            return &kTypeRecordBoxCollider2D;
        if (name == "capsule")
            return &kTypeRecordCapsuleCollider2D;
        if (name == "edge")
            return &kTypeRecordEdgeCollider2D;
        return &kTypeRecordCircleCollider2D;
    }

    // Falls back to dynamic for any other name, relying on ReadPhysics2DObject to have let through
    // just the three it knows.
    int32_t BodyTypeOf(const std::string& name)
    {
        return name == "static" ? kRigidbodyStatic : name == "kinematic" ? kRigidbodyKinematic : kRigidbodyDynamic;
    }
}

namespace
{
    // Only the box among the described colliders can follow a sprite's tiling.
    bool ReadAutoTiling(const JsonValue& collider, Physics2DObjectDescription& out, const std::string& at, std::string& error)
    {
        if (!ReadBool(collider, "autoTiling", out.autoTiling, at, error))
            return false;
        if (out.autoTiling && out.colliderType != "box")
            return Fail(error, at + ".autoTiling", "only a \"box\" collider follows a sprite's tiling");
        return true;
    }
}

// Reads up to four independent entries, and an absent one leaves its has-flag false so that no
// component is made for it. Nothing is undone on failure: with a good body and a bad collider, out
// holds both in part and the caller gets false.
bool ReadPhysics2DObject(const JsonValue& object, Physics2DObjectDescription& out, const std::string& where, std::string& error)
{
    if (object.HasMember("rigidbody2D"))
    {
        const JsonValue& body = object["rigidbody2D"];
        const std::string at = where + ".rigidbody2D";
        if (!body.IsObject())
            return Fail(error, at, "expected an object");
        out.hasRigidbody = true;
        if (!ReadText(body, "bodyType", out.bodyType, at, error) || !ReadAnyFloat(body, "mass", out.mass, at, error) ||
            !ReadAnyFloat(body, "gravityScale", out.gravityScale, at, error) || !ReadAnyFloat(body, "linearDrag", out.linearDrag, at, error) ||
            !ReadAnyFloat(body, "angularDrag", out.angularDrag, at, error))
            return false;
        // Refusing other names here keeps a misspelt body type from becoming a dynamic body
        // through BodyTypeOf's fallback.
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
        // Every shape's fields are read whatever the type is, so a malformed "points" is refused
        // even on a circle. Well-formed fields of another shape are stored and then left unused
        // when the component is made.
        if (!ReadText(collider, "type", out.colliderType, at, error) || !ReadAnyFloat(collider, "radius", out.radius, at, error) ||
            !ReadFloatArray(collider, "offset", out.offset, 2, at, error) || !ReadAnyFloat(collider, "density", out.density, at, error) ||
            !ReadFloatArray(collider, "size", out.size, 2, at, error) || !ReadText(collider, "direction", out.direction, at, error) ||
            !ReadPoints(collider, "points", out.points, at, error) || !ReadAnyFloat(collider, "edgeRadius", out.edgeRadius, at, error))
            return false;
        if (out.direction != "vertical" && out.direction != "horizontal")
            return Fail(error, at + ".direction", "expected \"vertical\" or \"horizontal\"");
        if (!ReadBool(collider, "usedByEffector", out.usedByEffector, at, error))
            return false;
        if (collider.HasMember("isTrigger"))
        {
            if (!collider["isTrigger"].IsBool())
                return Fail(error, at + ".isTrigger", "expected true or false");
            out.isTrigger = collider["isTrigger"].GetBool();
        }
        // Comes before the tiling check, so that an unknown type with tiling switched on is
        // reported for its type and not for its tiling.
        if (out.colliderType != "circle" && out.colliderType != "box" && out.colliderType != "capsule" && out.colliderType != "edge")
            return Fail(error, at + ".type", "expected \"circle\", \"box\", \"capsule\" or \"edge\"");
        if (!ReadAutoTiling(collider, out, at, error))
            return false;
    }
    // HasMember has to come first: looking up a missing name with [] is an assertion failure in
    // RapidJSON.
    if (object.HasMember("joint2D") && !ReadJoint(object["joint2D"], out, where + ".joint2D", error))
        return false;
    if (object.HasMember("effector2D") && !ReadEffector(object["effector2D"], out, where + ".effector2D", error))
        return false;
    return true;
}

// A game without this entry is no error: the function returns true and leaves the settings as the
// caller passed them in.
bool ReadPhysics2DSettings(const JsonValue& document, Physics2DSettingsDescription& out, std::string& error)
{
    if (!document.HasMember("physics2D"))
        return true;
    const JsonValue& settings = document["physics2D"];
    const std::string at = "description.physics2D";
    if (!settings.IsObject())
        return Fail(error, at, "expected an object");
    // Both iteration counts must lie between 1 and 1000, so 0 is refused. As above, the first
    // failing field ends the reading.
    return ReadFloatArray(settings, "gravity", out.gravity, 2, at, error) &&
           ReadInteger(settings, "velocityIterations", out.velocityIterations, 1, 1000, at, error) &&
           ReadInteger(settings, "positionIterations", out.positionIterations, 1, 1000, at, error);
}

// Makes the body, collider, joint and effector in that order, each only if described. Every part
// goes through the same steps: make it, store the values, check them, then attach it. If make
// returns null the function stops with a reason, but parts attached earlier stay on the game
// object and in added, so a caller has to drop the whole object on false.
bool AddPhysics2DComponents(const Physics2DObjectDescription& description, GameObject& gameObject,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Component*>& added, std::string& error)
{
    if (description.hasRigidbody)
    {
        // The result is cast without a further check, so make must return an object of exactly the
        // type asked for.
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
        // Called once all the values are stored, so the check sees the complete set, and before
        // the body joins the game object.
        rigidbody->CheckConsistency();
        gameObject.AppendComponentWithoutNotification(rigidbody);
        added.push_back(rigidbody);
    }
    if (description.hasCollider)
    {
        Object* object = make(ColliderTypeOf(description.colliderType));
        if (object == nullptr)
        {
            error = "the engine cannot make 2D colliders";
            return false;
        }
        // Values are stored before the collider has a game object: the setters only store them.
        Collider2D* collider = static_cast<Collider2D*>(object);
        // The shape is chosen by the type of the object that was made, not by the description's
        // name, so each cast matches the object it is applied to.
        if (object->Is<CircleCollider2D>())
            static_cast<CircleCollider2D*>(object)->SetRadius(description.radius);
        else if (object->Is<BoxCollider2D>())
        {
            BoxCollider2D* box = static_cast<BoxCollider2D*>(object);
            box->SetSize(Vector2f(description.size[0], description.size[1]));
            box->SetEdgeRadius(description.edgeRadius);
            box->SetAutoTiling(description.autoTiling);
        }
        else if (object->Is<CapsuleCollider2D>())
        {
            CapsuleCollider2D* capsule = static_cast<CapsuleCollider2D*>(object);
            capsule->SetSize(Vector2f(description.size[0], description.size[1]));
            // Only "horizontal" is tested; the reader has already limited the direction to the two
            // names.
            capsule->SetDirection(description.direction == "horizontal" ? kCapsuleDirectionHorizontal : kCapsuleDirectionVertical);
        }
        else if (object->Is<EdgeCollider2D>())
        {
            EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(object);
            std::vector<Vector2f> points;
            // Takes the flat list two numbers at a time: the default -0.5, 0, 0.5, 0 gives the
            // points (-0.5, 0) and (0.5, 0). The bound i + 1 keeps the second read inside the
            // list, so a lone last number would be skipped.
            for (size_t i = 0; i + 1 < description.points.size(); i += 2)
                points.push_back(Vector2f(description.points[i], description.points[i + 1]));
            edge->SetPoints(points.data(), int(points.size()));
            edge->SetEdgeRadius(description.edgeRadius);
        }
        // These belong to every collider kind, so they are written through the base class after
        // the shape's own values.
        collider->m_Offset = Vector2f(description.offset[0], description.offset[1]);
        collider->m_Density = description.density;
        collider->m_IsTrigger = description.isTrigger;
        collider->m_UsedByEffector = description.usedByEffector;
        collider->CheckConsistency();
        gameObject.AppendComponentWithoutNotification(collider);
        added.push_back(collider);
    }
    if (description.hasJoint)
    {
        // The type is fixed, as ReadJoint accepts nothing but "hinge"; a second joint kind would
        // need a choice here and its own block of values.
        Object* object = make(&kTypeRecordHingeJoint2D);
        if (object == nullptr)
        {
            error = "the engine cannot make 2D joints";
            return false;
        }
        HingeJoint2D* hinge = static_cast<HingeJoint2D*>(object);
        hinge->m_Anchor = Vector2f(description.anchor[0], description.anchor[1]);
        hinge->m_UseLimits = description.useLimits;
        // The pair is copied in the order given, lower angle first; the defaults span 0 to 359.
        hinge->m_AngleLimits.m_LowerAngle = description.limits[0];
        hinge->m_AngleLimits.m_UpperAngle = description.limits[1];
        hinge->m_UseMotor = description.useMotor;
        hinge->m_Motor.m_MotorSpeed = description.motor[0];
        hinge->m_Motor.m_MaximumMotorForce = description.motor[1];
        hinge->m_EnableCollision = description.enableCollision;
        // Both limits default to infinity, which no finite force or torque exceeds, so a joint
        // without these entries is not given a breaking point.
        hinge->m_BreakForce = description.breakForce;
        hinge->m_BreakTorque = description.breakTorque;
        hinge->CheckConsistency();
        gameObject.AppendComponentWithoutNotification(hinge);
        added.push_back(hinge);
    }
    if (description.hasEffector)
    {
        Object* object = make(&kTypeRecordPlatformEffector2D);
        if (object == nullptr)
        {
            error = "the engine cannot make 2D effectors";
            return false;
        }
        PlatformEffector2D* platform = static_cast<PlatformEffector2D*>(object);
        platform->m_UseOneWay = description.useOneWay;
        platform->m_SurfaceArc = description.surfaceArc;
        platform->m_SideArc = description.sideArc;
        platform->m_UseSideFriction = description.useSideFriction;
        platform->m_UseSideBounce = description.useSideBounce;
        platform->m_RotationalOffset = description.rotationalOffset;
        // The description holds the mask as a signed number so that -1 can be written for every
        // layer: the conversion turns -1 into 4294967295, all 32 bits set, while 5 stays bits 0
        // and 2.
        platform->m_ColliderMask.m_Bits = uint32_t(description.colliderMask);
        platform->CheckConsistency();
        gameObject.AppendComponentWithoutNotification(platform);
        added.push_back(platform);
    }
    return true;
}

// Overwrites all three values without asking whether the game had a "physics2D" entry. With none,
// the struct's defaults are written: gravity (0, -9.81), 8 velocity and 3 position iterations.
void ApplyPhysics2DSettings(const Physics2DSettingsDescription& description, Physics2DSettings& settings)
{
    settings.m_Gravity = Vector2f(description.gravity[0], description.gravity[1]);
    settings.m_VelocityIterations = description.velocityIterations;
    settings.m_PositionIterations = description.positionIterations;
}
