// Motion: the abstract base of everything an animator state plays. It keeps the back-reference
// list of its users (controllers, animators, playables), tells them by engine message when it
// changes or goes away, and declares the queries every motion answers.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/BackReferenceList.h"
#include "Runtime/Scene/NamedObject.h"

struct MessageIdentifier;

extern MessageIdentifier kDidModifyMotionMessage;
extern MessageIdentifier kDidDeleteMotionMessage;

class Motion : public NamedObject
{
public:
    explicit Motion(MemLabel label);
    ~Motion() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    // Every user's list drops its entry for this motion; the motion's own list is emptied.
    void CleanupBeforeDestroy() override;

    virtual float GetAverageDuration() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetApparentSpeed() const = 0;
    virtual bool IsHumanMotion() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsLegacy() const = 0;
    // Links the user's list and this motion's mutually; linking twice gives two pairs.
    virtual void LinkUser(BackReferenceList& userList);

    // The message, with no data, to the owner of every linked list, last link first.
    void NotifyUsers(const MessageIdentifier& message);
    BackReferenceList& GetDependants() { return m_Dependants; }

    // Motion stores nothing of its own.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { NamedObject::Transfer(transfer); }

private:
    BackReferenceList m_Dependants;
};
