// Blend tree weight functions: 1D thresholds, the directional 2D solve, the cartesian and polar
// gradient bands in their weights and limiting-neighbour modes, and direct clearing.
#include "Modules/Animation/runtime/BlendTreeWeights.h"

#include "Modules/Animation/runtime/AnimationMath.h"

namespace
{
    // Exact comparison with no tolerance: a child very near the origin still counts as having a
    // direction, and only a true zero (of either sign) takes the origin branches below.
    bool AtOrigin(const Vector2f& v)
    {
        return v.x == 0.0f && v.y == 0.0f;
    }

    float Length(const Vector2f& v)
    {
        return __builtin_sqrtf(v.x * v.x + v.y * v.y);
    }

    float AbsoluteValue(float value)
    {
        return value < 0.0f ? -value : value;
    }

    // Indices below n, tables complete.
    float PolarInfluence(const Blend2dDataConstant& data, const Vector2f* polarDifferences, uint32_t n, uint32_t i, uint32_t j, const Vector2f& point)
    {
        // Entry i + j * n holds the pair seen from child i towards child j; swapping the indices
        // would read the opposite vector.
        const uint32_t pair = i + j * n;
        const Vector2f& vector = data.m_ChildPairVectorArray[pair];
        const float value = data.m_ChildPairAvgMagInvArray[pair];
        const float angle = polarDifferences[i].x;
        const Vector2f* positions = data.m_ChildPositionArray.Get();
        // The influence is 1 minus the projection of the point's offset from child i onto the pair
        // vector, over that vector's squared length: 1 at child i, 0 at child j. For children (1,
        // 0) and (0, 2) and a point at (0, 2), the offset (pi/2, 1 * 2/3) equals the pair vector,
        // so the result is 0.
        float e = vector.x;
        float l = angle;
        // A child at the origin has no angle of its own, so the tables cannot supply one. The
        // angle between the other child and the point stands in for the pair's angle, and the
        // order matters because these two tests must come before the one on vector.x.
        if (AtOrigin(positions[i]))
            e = polarDifferences[j].x;
        else if (AtOrigin(positions[j]))
            e = angle;
        else if (vector.x == 0.0f)
            l = 0.0f;
        else if (AtOrigin(point))
            l = vector.x;
        // The radial difference is multiplied by the pair's value because vector.y was scaled by
        // it when the table was built; without it the two radial terms would be in different
        // units.
        return 1.0f - (l * e + polarDifferences[i].y * value * vector.y) / (e * e + vector.y * vector.y);
    }

    bool ArePairTablesComplete(const Blend2dDataConstant& data)
    {
        // 64 bits keep n * n exact: 65536 children squared would wrap to 0 in 32 bits and could
        // match an empty table.
        const uint64_t n = data.m_ChildCount;
        return n != 0 && !data.m_ChildPositionArray.IsNull() && data.m_ChildPairVectorCount == n * n && data.m_ChildPairAvgMagInvCount == n * n &&
            !data.m_ChildPairVectorArray.IsNull() && !data.m_ChildPairAvgMagInvArray.IsNull();
    }

    bool AreNeighbourListsComplete(const Blend2dDataConstant& data)
    {
        const uint32_t n = data.m_ChildCount;
        if (data.m_ChildNeighborListCount != n || data.m_ChildNeighborListArray.IsNull())
            return false;
        // Walks every entry of every list, so its cost grows with the total number of neighbours.
        // An empty list may have a null array.
        for (uint32_t i = 0; i < n; ++i)
        {
            const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
            if (list.m_Count != 0 && list.m_NeighborArray.IsNull())
                return false;
            for (uint32_t k = 0; k < list.m_Count; ++k)
            {
                if (list.m_NeighborArray[k] >= n)
                    return false;
            }
        }
        return true;
    }

    // One list per child; their entries are checked where they are read.
    bool HasNeighbourLists(const Blend2dDataConstant& data)
    {
        return data.m_ChildNeighborListCount == data.m_ChildCount && !data.m_ChildNeighborListArray.IsNull();
    }

    bool AreMagnitudesComplete(const Blend2dDataConstant& data)
    {
        return data.m_ChildMagnitudeCount == data.m_ChildCount && !data.m_ChildMagnitudeArray.IsNull();
    }

    // Every weight times 1 / their sum; the polar kind falls back to equal weights.
    [[gnu::always_inline]] inline void Normalise(float* weights, uint32_t n, bool equalWhenNotPositive)
    {
        float sum = 0.0f;
        for (uint32_t i = 0; i < n; ++i)
            sum += weights[i];
        // Written as a negated comparison so that a NaN sum also takes the equal weights; sum <= 0
        // would let it through to the division.
        if (equalWhenNotPositive && !(sum > 0.0f))
        {
            const float equal = 1.0f / float(n);
            for (uint32_t i = 0; i < n; ++i)
                weights[i] = equal;
            return;
        }
        const float inverse = 1.0f / sum;
        for (uint32_t i = 0; i < n; ++i)
            weights[i] *= inverse;
    }
}

// The cheap check made before computing: counts and pointers only. Neighbour indices out of range
// pass here, since the weight loops skip them one by one.
bool CanComputeGradientBandWeights(const Blend2dDataConstant& data, bool polar)
{
    return ArePairTablesComplete(data) && HasNeighbourLists(data) && (!polar || AreMagnitudesComplete(data));
}

// The thorough variant: it also rejects data in which a single neighbour index is n or more.
bool IsGradientBandDataComplete(const Blend2dDataConstant& data, bool polar)
{
    return ArePairTablesComplete(data) && AreNeighbourListsComplete(data) && (!polar || AreMagnitudesComplete(data));
}

float ComputeBlend1dWeight(const float* thresholds, uint32_t count, uint32_t child, float value)
{
    if (thresholds == nullptr || child >= count)
        return 0.0f;
    const float threshold = thresholds[child];
    if (value >= threshold)
    {
        // The last child has no next threshold to read and holds its full weight for values above
        // its own.
        if (child + 1 == count)
            return 1.0f;
        const float next = thresholds[child + 1];
        if (value > next)
            return 0.0f;
        // Two equal thresholds would make the division below 0 / 0.
        if (threshold == next)
            return 1.0f;
        return (value - next) / (threshold - next);
    }
    if (child == 0)
        return 1.0f;
    const float previous = thresholds[child - 1];
    if (value < previous)
        return 0.0f;
    if (threshold == previous)
        return 1.0f;
    return (value - previous) / (threshold - previous);
}

void ComputeBlend1dWeights(const Blend1dDataConstant& data, float* weights, float value)
{
    const uint32_t n = data.m_ChildCount;
    const float* thresholds = data.m_ChildThresholdArray.Get();
    if (n == 0 || thresholds == nullptr || weights == nullptr)
        return;
    // The comparisons take the threshold for a NaN, as a maximum then a minimum do.
    float v = value > thresholds[0] ? value : thresholds[0];
    // With both bounds applied, an input outside the thresholds gives its nearest end child the
    // full weight: 5 over thresholds 0, 1, 2 becomes 2. A NaN has already become the first
    // threshold.
    v = v < thresholds[n - 1] ? v : thresholds[n - 1];
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = ComputeBlend1dWeight(thresholds, n, i, v);
}

// Finds the child closest in direction on each side of the input, writes the input as a
// combination of those two positions, and gives what is left of 1 to the centre.
void ComputeDirectional2dWeights(const Blend2dDataConstant& data, float* weights, float x, float y)
{
    const uint32_t n = data.m_ChildCount;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    if (n == 0 || positions == nullptr || weights == nullptr)
        return;
    // The paths below write only some of the entries, and the early return for two centre children
    // writes none, so stale weights must be cleared first.
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = 0.0f;
    if (n == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    const float equalShare = 1.0f / float(n);
    // The zero input has no direction to compare with: a child at the origin takes everything,
    // otherwise all children share equally.
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            if (AtOrigin(positions[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        }
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = equalShare;
        return;
    }

    int32_t centreChild = -1;
    int32_t sideA = -1;
    int32_t sideB = -1;
    float bestA = -100000.0f;
    float bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f& p = positions[i];
        if (AtOrigin(p))
        {
            // Two children at the centre leave nothing to solve for.
            if (centreChild != -1)
                return;
            centreChild = int32_t(i);
            continue;
        }
        const float length = Length(p);
        const float ux = p.x / length;
        const float uy = p.y / length;
        // The score is the input's length times the cosine of the angle to the child, so the
        // highest score is the smallest angle whatever the child's distance. The sign of the cross
        // product tells the side; an input exactly in line with a child counts for side B.
        const float score = x * ux + y * uy;
        const float side = ux * y - uy * x;
        if (side > 0.0f)
        {
            if (score > bestA)
            {
                bestA = score;
                sideA = int32_t(i);
            }
        }
        else if (score > bestB)
        {
            bestB = score;
            sideB = int32_t(i);
        }
    }

    // If either side has no child, the solve is skipped and the centre keeps the whole weight.
    float centre = 1.0f;
    if (sideA != -1 && sideB != -1)
    {
        const Vector2f& a = positions[sideA];
        const Vector2f& b = positions[sideB];
        const float det = a.x * b.y - a.y * b.x;
        // Cramer's rule for input = weightA * a + weightB * b. For a = (1, 0), b = (0, 1) and
        // input (0.5, 0.5), det is 1, both weights are 0.5 and the centre is 0.
        float weightA = (x * b.y - y * b.x) / det;
        float weightB = (y * a.x - x * a.y) / det;
        centre = 1.0f - weightA - weightB;
        // The input lies beyond the line through both children. Input (2, 1) with a = (1, 0) and b
        // = (0, 1) gives 2, 1 and centre -2, rescaled to 2/3, 1/3 and 0.
        if (centre < 0.0f)
        {
            const float sum = weightA + weightB;
            weightA /= sum;
            weightB /= sum;
            centre = 0.0f;
        }
        else if (centre > 1.0f)
        {
            weightA = 0.0f;
            weightB = 0.0f;
            centre = 1.0f;
        }
        weights[sideA] = weightA;
        weights[sideB] = weightB;
    }
    if (centreChild != -1)
        weights[centreChild] = centre;
    else
    {
        // Without a centre child its weight is spread over all children, the two solved ones
        // included. It is added, not assigned, so that their own weights survive and the total is
        // unchanged.
        const float share = centre / float(n);
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += share;
    }
}

namespace
{
    // The weights mode over tables and lists already checked.
    void CartesianWeights(const Blend2dDataConstant& data, float* weights, float x, float y)
    {
        // A child's weight is its smallest influence over its listed neighbours, capped at 1, then
        // normalised. For children at x = -1, 0, 1 and input 0.5, the influences leave 0, 0.5 and
        // 0.5.
        const uint32_t n = data.m_ChildCount;
        const Vector2f* positions = data.m_ChildPositionArray.Get();
        const Vector2f* pairVectors = data.m_ChildPairVectorArray.Get();
        const float* pairValues = data.m_ChildPairAvgMagInvArray.Get();
        const MotionNeighborList* lists = data.m_ChildNeighborListArray.Get();
        float sum = 0.0f;
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t* neighbours = lists[i].m_NeighborArray.Get();
            // A list without an array counts as empty, which leaves the child at weight 1 before
            // normalisation.
            const uint32_t count = neighbours != nullptr ? lists[i].m_Count : 0;
            // Each child's difference to the input is read only here: it stays in registers,
            // and the scratch array is left to the limiting-neighbour mode.
            const float dx = x - positions[i].x;
            const float dy = y - positions[i].y;
            const Vector2f* rowVectors = pairVectors + i;
            const float* rowValues = pairValues + i;
            float weight = 1.0f;
            for (uint32_t k = 0; k < count; ++k)
            {
                const uint32_t j = neighbours[k];
                // A neighbour beyond the children (damaged data) limits nothing.
                if (j == i || j >= n)
                    continue;
                // Rows were offset by i above, so adding j * n lands on pair i + j * n. The
                // product is taken in size_t to avoid wrapping in 32 bits.
                const size_t column = size_t(j) * n;
                const float u = 1.0f - (dx * rowVectors[column].x + dy * rowVectors[column].y) * rowValues[column];
                // The minimum cannot end above 0 any more, so the remaining neighbours need no
                // look.
                if (u < 0.0f)
                {
                    weight = 0.0f;
                    break;
                }
                // A NaN influence leaves the weight as it is.
                weight = u < weight ? u : weight;
            }
            weights[i] = weight;
            sum += weight;
        }
        // No guard: for distinct positions the child nearest to the input keeps at least 1/2.
        const float inverse = 1.0f / sum;
        for (uint32_t i = 0; i < n; ++i)
            weights[i] *= inverse;
    }
}

// Runs in one of two modes: weights, which needs the neighbour lists, or the limiting neighbour of
// each child, which does not. The output of the other mode may be null. Unusable data leaves the
// outputs untouched, and scratch must hold one entry per child in the limiting mode.
void ComputeCartesianGradientBandWeights(const Blend2dDataConstant& data, float* weights, int32_t* limitingNeighbours, Vector2f* scratch, float x, float y, bool findLimitingNeighbours)
{
    const uint32_t n = data.m_ChildCount;
    if (!ArePairTablesComplete(data) || scratch == nullptr)
        return;
    if (!findLimitingNeighbours)
    {
        if (weights != nullptr && HasNeighbourLists(data))
            CartesianWeights(data, weights, x, y);
        return;
    }
    if (limitingNeighbours == nullptr)
        return;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    const Vector2f* pairVectors = data.m_ChildPairVectorArray.Get();
    const float* pairValues = data.m_ChildPairAvgMagInvArray.Get();
    for (uint32_t i = 0; i < n; ++i)
        scratch[i] = Vector2f(x - positions[i].x, y - positions[i].y);
    // Every other child, not only the listed neighbours, in ascending order.
    for (uint32_t i = 0; i < n; ++i)
    {
        // -1 means that no child limits this one, either because nothing lowers it below 1 or
        // because its influence reaches 0 somewhere. For children at x = -1, 0, 1 and input 0.5
        // the results are -1, 2 and 1.
        int32_t limit = -1;
        float best = 1.0f;
        for (uint32_t j = 0; j < n; ++j)
        {
            if (j == i)
                continue;
            const uint32_t pair = i + j * n;
            const float u = 1.0f - (scratch[i].x * pairVectors[pair].x + scratch[i].y * pairVectors[pair].y) * pairValues[pair];
            if (u <= 0.0f)
            {
                limit = -1;
                break;
            }
            // Strict, so that among equal influences the lowest index stays the limit.
            if (u < best)
            {
                best = u;
                limit = int32_t(j);
            }
        }
        limitingNeighbours[i] = limit;
    }
}

// The angle from a to b, positive counter-clockwise: (1, 0) to (0, 2) gives a quarter turn, the
// reverse order its negative. Neither vector may be zero, as the division by their lengths would
// give a NaN.
float SignedAngle(const Vector2f& a, const Vector2f& b)
{
    const float lengths = Length(a) * Length(b);
    float cosine = (a.x * b.x + a.y * b.y) / lengths;
    // The lower bound first, as a maximum: a NaN takes it.
    cosine = cosine > -1.0f ? cosine : -1.0f;
    // Rounding can carry the cosine of parallel vectors slightly past 1, outside the arc cosine's
    // domain.
    cosine = cosine < 1.0f ? cosine : 1.0f;
    const float angle = ArcCos(cosine);
    return a.x * b.y - a.y * b.x < 0.0f ? -angle : angle;
}

// Fills one entry per child with the angle from the child to the point in x and the point's radius
// minus the child's magnitude in y. PolarInfluence reads these, so this must run first, for the
// same point.
void ComputePolarDifferences(const Blend2dDataConstant& data, Vector2f* scratch, float x, float y)
{
    const uint32_t n = data.m_ChildCount;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    if (positions == nullptr || magnitudes == nullptr || scratch == nullptr || data.m_ChildMagnitudeCount < n)
        return;
    const Vector2f point(x, y);
    const float radius = Length(point);
    const bool pointAtOrigin = AtOrigin(point);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Angle 0 replaces the undefined one when either vector is zero; PolarInfluence then
        // handles those cases separately.
        const float angle = pointAtOrigin || AtOrigin(positions[i]) ? 0.0f : SignedAngle(positions[i], point);
        scratch[i] = Vector2f(angle, radius - magnitudes[i]);
    }
}

// The checked entry to PolarInfluence for a single pair. polarDifferences must hold the result of
// ComputePolarDifferences for this same point; bad indices or incomplete tables give 0.
float PolarGradientBandInfluence(const Blend2dDataConstant& data, const Vector2f* polarDifferences, uint32_t i, uint32_t j, const Vector2f& point)
{
    const uint32_t n = data.m_ChildCount;
    if (i >= n || j >= n || polarDifferences == nullptr || !ArePairTablesComplete(data))
        return 0.0f;
    return PolarInfluence(data, polarDifferences, n, i, j, point);
}

void ComputePolarGradientBandWeights(const Blend2dDataConstant& data, float* weights, int32_t* limitingNeighbours, Vector2f* scratch, float x, float y, bool findLimitingNeighbours)
{
    const uint32_t n = data.m_ChildCount;
    if (!ArePairTablesComplete(data) || !AreMagnitudesComplete(data) || scratch == nullptr)
        return;
    // Each mode demands only what it uses: the limiting mode its output array, the weights mode
    // its weights and the neighbour lists.
    if (findLimitingNeighbours ? limitingNeighbours == nullptr : (weights == nullptr || !HasNeighbourLists(data)))
        return;
    const Vector2f point(x, y);
    ComputePolarDifferences(data, scratch, x, y);

    if (findLimitingNeighbours)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            int32_t limit = -1;
            // The starting bound already falls with the child's angle to the point, so a neighbour
            // becomes the limit only if it restricts the child more than that angle does.
            float best = 1.0f - AbsoluteValue(scratch[i].x) * kBlendInversePi;
            for (uint32_t j = 0; j < n; ++j)
            {
                if (j == i)
                    continue;
                const float influence = PolarInfluence(data, scratch, n, i, j, point);
                if (influence <= 0.0f)
                {
                    limit = -1;
                    break;
                }
                if (influence < best)
                {
                    best = influence;
                    limit = int32_t(j);
                }
            }
            limitingNeighbours[i] = limit;
        }
        return;
    }

    const MotionNeighborList* lists = data.m_ChildNeighborListArray.Get();
    for (uint32_t i = 0; i < n; ++i)
    {
        // The same angular bound as in the limiting mode, but here only the listed neighbours can
        // lower it.
        float weight = 1.0f - AbsoluteValue(scratch[i].x) * kBlendInversePi;
        const uint32_t* neighbours = lists[i].m_NeighborArray.Get();
        const uint32_t count = neighbours != nullptr ? lists[i].m_Count : 0;
        for (uint32_t k = 0; k < count; ++k)
        {
            if (neighbours[k] >= n)
                continue;
            const float influence = PolarInfluence(data, scratch, n, i, neighbours[k], point);
            if (influence <= 0.0f)
            {
                weight = 0.0f;
                break;
            }
            if (influence < weight)
                weight = influence;
        }
        weights[i] = weight;
    }
    // Every child may have ended at 0, where dividing by the sum would fail; equal weights are
    // used then.
    Normalise(weights, n, true);
}

// Zeroes one weight per parameter id, so the array must have at least that many entries.
void ClearDirectWeights(const BlendDirectDataConstant& data, float* weights)
{
    if (weights == nullptr)
        return;
    for (uint32_t i = 0; i < data.m_ChildBlendEventIDCount; ++i)
        weights[i] = 0.0f;
}

// Returns false without touching the weights when the tables are unusable, so the caller must then
// set them itself. The result speaks only of the tables: weights and, for the polar kind, scratch
// must be valid arrays of one entry per child.
bool ComputeGradientBandWeightsIfUsable(const Blend2dDataConstant& data, bool polar, float* weights, Vector2f* scratch, float x, float y)
{
    if (!CanComputeGradientBandWeights(data, polar))
        return false;
    if (polar)
        ComputePolarGradientBandWeights(data, weights, nullptr, scratch, x, y, false);
    else
        CartesianWeights(data, weights, x, y);
    return true;
}
