// Sending sub-state-machine messages.
#include "Modules/Animation/animator/StateMachineMessageDispatcher.h"

#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

// Lets only the state machine enter and exit messages through to the dispatcher and returns its
// answer; another id is logged as a warning and gives false, without reaching
// DeliverStateMachineMessage.
bool SendStateMachineMessage(StateMachineMessageDispatcher& dispatcher, uint32_t fullPathID, int32_t layerIndex, uint32_t message)
{
    if (message != uint32_t(kStateMessageStateMachineEnter) && message != uint32_t(kStateMessageStateMachineExit))
    {
        WarningString(Format("Unknow Message ID: %x", message).c_str());
        return false;
    }
    return dispatcher.DeliverStateMachineMessage(fullPathID, layerIndex, message);
}
