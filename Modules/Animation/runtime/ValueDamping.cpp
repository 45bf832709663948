/*
 * Moves a stored value toward its target by dt / (dt + dampTime) of the remaining distance, with
 * vectors damped per component through the same formula.
 */
#include "Modules/Animation/runtime/ValueDamping.h"

#include <cmath>

namespace
{
    float Damped(float value, float target, float dt, float dampTime)
    {
        // From 0 toward 10 with dt 0.1 and dampTime 0.3 the result is 10 * 0.1 / 0.4 = 2.5. A
        // positive dampTime keeps the divisor above zero even when dt is 0.
        return dampTime > 0.0f ? (target - value) * dt / (dt + dampTime) + value : target;
    }
}

void DampFloat(FloatDamp& damp, float target, float deltaTime)
{
    damp.m_Value = Damped(damp.m_Value, target, std::fabs(deltaTime), damp.m_DampTime);
}

void DampVector(VectorDamp& damp, const float4& target, float deltaTime)
{
    const float dt = std::fabs(deltaTime);
    damp.m_Value.x = Damped(damp.m_Value.x, target.x, dt, damp.m_DampTime);
    damp.m_Value.y = Damped(damp.m_Value.y, target.y, dt, damp.m_DampTime);
    damp.m_Value.z = Damped(damp.m_Value.z, target.z, dt, damp.m_DampTime);
    damp.m_Value.w = Damped(damp.m_Value.w, target.w, dt, damp.m_DampTime);
}
