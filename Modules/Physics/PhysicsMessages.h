// The messages of 3D physics: collisions, triggers, joint breaks, velocity changes, the collider
// re-creation and the character controller's hits, with the bit a game object's supported-message
// mask gives each. Root motion's message is the animator's (Modules/Animation/RootMotionData.h).
#pragma once

#include "Runtime/Objects/MessageHandlers.h"

#include <cstdint>

extern MessageIdentifier kTriggerEnterMessage;
extern MessageIdentifier kTriggerExitMessage;
extern MessageIdentifier kTriggerStayMessage;
extern MessageIdentifier kCollisionEnterMessage;
extern MessageIdentifier kCollisionExitMessage;
extern MessageIdentifier kCollisionStayMessage;
extern MessageIdentifier kJointBreakMessage;
extern MessageIdentifier kDidVelocityChangeMessage;
extern MessageIdentifier kForceRecreateColliderMessage;
extern MessageIdentifier kControllerColliderHitMessage;

// The message's bit in a supported-message mask; 0 for a message that is not tracked there.
inline uint32_t MessageMaskBit(const MessageIdentifier& message)
{
    if ((message.options & MessageIdentifier::kUseScriptMask) == 0 || message.messageID < 0 || message.messageID >= 32)
        return 0;
    return 1u << message.messageID;
}
