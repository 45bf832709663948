// The root-motion message.
#include "Modules/Animation/RootMotionData.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"

// Gives the root-motion message its single definition, bound to the record's type.
MessageIdentifier kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", 0, &kTypeRecordRootMotionData);
