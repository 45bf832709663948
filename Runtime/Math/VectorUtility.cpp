// Degenerate-safe Vector3f operations behind the scripting vector calls, joints and particles.
#include "Runtime/Math/VectorUtility.h"

#include "Runtime/Math/Matrix3x3.h"

#include <algorithm>
#include <cmath>

// Builds perpendiculars, steps, blends and unit vectors that stay usable when an input is nearly
// zero, parallel or opposite. Directions shorter than about 0.00001 are replaced by a fixed axis,
// a perpendicular or plain linear motion instead of being divided by. OrthoNormalVectorFast
// supplies the perpendicular wherever a cross product would vanish, and expects roughly unit
// input. RotateTowards hands cases without a usable rotation axis to MoveTowards, while the
// orthonormalising functions write their results back into their arguments.
Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    // Keeps the divisor away from zero: for a unit n, either y² + z² exceeds 0.5 here, or x² + y²
    // is at least about 0.5 below.
    if (std::fabs(n.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthoNormalize(Vector3f& normal, Vector3f& tangent)
{
    float normalLength = Magnitude(normal);
    // Written as "greater than" so that a NaN length also selects the x axis.
    normal = normalLength > 0.00001f ? normal / normalLength : Vector3f(1.0f, 0.0f, 0.0f);

    // The projection is correct only because normal already has unit length; a parallel tangent
    // shrinks to nearly nothing and takes the fallback.
    tangent -= normal * Dot(normal, tangent);
    float tangentLength = Magnitude(tangent);
    tangent = tangentLength < 0.00001f ? OrthoNormalVectorFast(normal) : tangent / tangentLength;
}

void OrthoNormalize3(Vector3f& normal, Vector3f& tangent, Vector3f& binormal)
{
    float normalLength = Magnitude(normal);
    normal = normalLength > 0.00001f ? normal / normalLength : Vector3f(1.0f, 0.0f, 0.0f);

    tangent -= normal * Dot(normal, tangent);
    float tangentLength = Magnitude(tangent);
    tangent = tangentLength > 0.00001f ? tangent / tangentLength : OrthoNormalVectorFast(normal);

    // Both dot products read the incoming binormal, and its handedness survives. The cross product
    // replaces it only if it lay in the plane of the other two.
    binormal = binormal - tangent * Dot(tangent, binormal) - normal * Dot(normal, binormal);
    float binormalLength = Magnitude(binormal);
    binormal = binormalLength > 0.00001f ? binormal / binormalLength : Cross(normal, tangent);
}

void OrthoNormalize3Unchecked(Vector3f& normal, Vector3f& tangent, Vector3f& binormal)
{
    // No length thresholds here: the caller must pass three linearly independent vectors.
    normal = Normalize(normal);
    tangent = Normalize(tangent - normal * Dot(normal, tangent));
    binormal = Normalize(binormal - tangent * Dot(tangent, binormal) - normal * Dot(normal, binormal));
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    Vector3f delta = target - current;
    float distanceSquared = SqrMagnitude(delta);
    // Returning target itself avoids overshoot and rounding. Squaring drops the sign, so a
    // negative maxDistance moves away only when the target is farther than its absolute value.
    if (distanceSquared <= maxDistance * maxDistance)
        return target;
    float distance = std::sqrt(distanceSquared);
    if (distance > 0.00001f)
        return current + delta * (maxDistance / distance);
    return current;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    float currentLength = Magnitude(current);
    float targetLength = Magnitude(target);
    if (!(currentLength > 0.00001f) || !(targetLength > 0.00001f))
        return MoveTowards(current, target, maxMagnitudeDelta);

    Vector3f u = current / currentLength;
    Vector3f w = target / targetLength;
    float d = Dot(u, w);
    // Nearly parallel directions give no reliable cross product, so the step becomes linear.
    if (d > 0.99999f)
        return MoveTowards(current, target, maxMagnitudeDelta);

    Matrix3x3f rotation;
    // For opposite directions the cross product vanishes, so a perpendicular of u serves as the
    // axis.
    if (d < -0.99999f)
        rotation.SetAxisAngle(OrthoNormalVectorFast(u), maxRadiansDelta);
    else
        rotation.SetAxisAngle(Normalize(Cross(u, w)), std::min(std::acos(d), maxRadiansDelta));
    Vector3f rotated = rotation.MultiplyVector3(u);

    float delta = targetLength - currentLength;
    // The length stops at the target's: 1 towards 2 with a step of 0.5 gives 1.5, and 4 towards 1
    // with a step of 1 gives 3.
    float newLength = delta > 0.0f ? currentLength + std::min(maxMagnitudeDelta, delta) : currentLength - std::min(maxMagnitudeDelta, -delta);
    return rotated * newLength;
}

Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t)
{
    float lengthA = Magnitude(a);
    float lengthB = Magnitude(b);
    if (lengthA < 0.00001f || lengthB < 0.00001f)
        return a * (1.0f - t) + b * t;

    float d = Dot(a, b) / (lengthA * lengthB);
    if (d > 0.99999f)
        return a * (1.0f - t) + b * t;

    // Length is blended linearly and apart from the angle; t is not clamped, so t = 2 turns twice
    // the angle.
    float length = lengthA * (1.0f - t) + lengthB * t;
    Vector3f unitA = a / lengthA;
    Matrix3x3f rotation;
    if (d < -0.99999f)
        rotation.SetAxisAngle(OrthoNormalVectorFast(unitA), t * 3.1415927f);
    else
        rotation.SetAxisAngle(Normalize(Cross(a, b)), t * std::acos(d));
    return rotation.MultiplyVector3(unitA) * length;
}

Vector3f NormalizeByLargestComponent(const Vector3f& v, float& inverseLength, float epsilon)
{
    Vector3f magnitudes;
    for (int i = 0; i < 3; ++i)
    {
        float a = std::fabs(v[i]);
        // Components at or below epsilon count as zero for both the choice of axis and the result.
        magnitudes[i] = a <= epsilon ? 0.0f : a;
    }
    int largest = 0;
    // Strict comparisons keep the earlier axis on a tie.
    if (magnitudes.y > magnitudes[largest])
        largest = 1;
    if (magnitudes.z > magnitudes[largest])
        largest = 2;

    float largestMagnitude = magnitudes[largest];
    if (largestMagnitude == 0.0f)
    {
        // A zero inverse length tells the caller that the returned y axis is a substitute.
        inverseLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // Dividing by the largest component first keeps the squares away from overflow and underflow.
    int other1 = (largest + 1) % 3, other2 = (largest + 2) % 3;
    float p = (magnitudes[other1] == 0.0f ? 0.0f : v[other1]) / largestMagnitude;
    float q = (magnitudes[other2] == 0.0f ? 0.0f : v[other2]) / largestMagnitude;
    // The 1.0 stands for the largest component divided by itself. For (3, -4, 0), p = 0 and q =
    // 0.75, so r = 0.8; the result is (0.6, -0.8, 0) and the inverse length 0.8 / 4 = 0.2.
    float r = static_cast<float>(1.0 / std::sqrt(static_cast<double>(p) * p + static_cast<double>(q) * q + 1.0));
    Vector3f result;
    result[largest] = v[largest] < 0.0f ? -r : r;
    result[other1] = p * r;
    result[other2] = q * r;
    inverseLength = r / largestMagnitude;
    return result;
}

Vector3f NormalizeByLargestComponentDefault(const Vector3f& v)
{
    float inverseLength;
    return NormalizeByLargestComponent(v, inverseLength, 0.00001f);
}

bool CompareApproximately4(const float a[4], const float b[4], float epsilon)
{
    // The negated test makes a NaN difference count as unequal.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= epsilon))
            return false;
    return true;
}
