// The message identifiers of 3D physics, entered into the engine's list at start-up.
#include "Modules/Physics/PhysicsMessages.h"

#include "Runtime/Objects/EngineClassRecords.h"

// Defines the global identifiers that senders and handlers of physics messages share, each with
// its delivery options and its argument, given as a type record or by name. The options also
// decide whether MessageMaskBit can return a bit.
MessageIdentifier kTriggerEnterMessage("OnTriggerEnter", MessageIdentifier::kSendToScripts, &kTypeRecordCollider);
MessageIdentifier kTriggerExitMessage("OnTriggerExit", MessageIdentifier::kSendToScripts, &kTypeRecordCollider);
// Unlike enter and exit, stay has kUseScriptMask, so an ID of 5 would give the mask bit 1 << 5 =
// 32.
MessageIdentifier kTriggerStayMessage("OnTriggerStay", MessageIdentifier::kSendToScripts | MessageIdentifier::kUseScriptMask, &kTypeRecordCollider);
MessageIdentifier kCollisionEnterMessage("OnCollisionEnter", MessageIdentifier::kSendToScripts | MessageIdentifier::kUseScriptMask, nullptr, "Collision");
MessageIdentifier kCollisionExitMessage("OnCollisionExit", MessageIdentifier::kSendToScripts | MessageIdentifier::kUseScriptMask, nullptr, "Collision");
MessageIdentifier kCollisionStayMessage("OnCollisionStay", MessageIdentifier::kSendToScripts | MessageIdentifier::kUseScriptMask, nullptr, "Collision");
MessageIdentifier kJointBreakMessage("OnJointBreak", MessageIdentifier::kSendToScripts, nullptr, "float");
MessageIdentifier kDidVelocityChangeMessage("OnDidVelocityChange", MessageIdentifier::kSenderOption | MessageIdentifier::kUseScriptMask, nullptr, "Vector3f");
// With no options set, MessageMaskBit returns 0 for this message, whatever its ID.
MessageIdentifier kForceRecreateColliderMessage("ForceRecreateCollider", 0);
MessageIdentifier kControllerColliderHitMessage("OnControllerColliderHit", MessageIdentifier::kSendToScripts, nullptr, "MonoObject");
