// The value records the joints store: soft limits and their springs, drives, and the older
// four-field soft limit that version-1 data holds.
#pragma once

#include "Modules/Physics/Joint.h"

#include <cstdint>

struct SoftJointLimit
{
    static const char* GetTypeString() { return "SoftJointLimit"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(contactDistance, "contactDistance");
    }
    bool operator==(const SoftJointLimit& o) const { return limit == o.limit && bounciness == o.bounciness && contactDistance == o.contactDistance; }
    float limit = 0;
    float bounciness = 0;
    float contactDistance = 0;
};

struct SoftJointLimitSpring
{
    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
    bool operator==(const SoftJointLimitSpring& o) const { return spring == o.spring && damper == o.damper; }
    float spring = 0;
    float damper = 0;
};

// The limit record of version-1 data: the spring was part of each limit.
struct SoftJointLimitVersion1
{
    static const char* GetTypeString() { return "SoftJointLimit_Kavri4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
    // Starts from the current values, so that a missing field keeps them.
    static SoftJointLimitVersion1 From(const SoftJointLimit& limit, const SoftJointLimitSpring& spring)
    {
        return SoftJointLimitVersion1{limit.limit, limit.bounciness, spring.spring, spring.damper};
    }
    SoftJointLimit Limit() const { return SoftJointLimit{limit, bounciness, 0}; }
    float limit;
    float bounciness;
    float spring;
    float damper;
};

// The springs of two old limits become one: the larger spring and the larger damper.
inline SoftJointLimitSpring CombineOldSprings(const SoftJointLimitVersion1& a, const SoftJointLimitVersion1& b)
{
    return SoftJointLimitSpring{a.spring > b.spring ? a.spring : b.spring, a.damper > b.damper ? a.damper : b.damper};
}

struct JointDrive
{
    static const char* GetTypeString() { return "JointDrive"; }
    // Version 3; data of version 1 gets the largest force whatever it stored.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
        if constexpr (requires { transfer.IsStoredVersion(1); })
            if (transfer.IsStoredVersion(1))
                maximumForce = kJointLargestFloat;
    }
    bool operator==(const JointDrive& o) const { return positionSpring == o.positionSpring && positionDamper == o.positionDamper && maximumForce == o.maximumForce; }
    float positionSpring = 0;
    float positionDamper = 0;
    float maximumForce = kJointLargestFloat;
};
