// Skeleton pose allocation, copies and conversions between local and global space.
#include "Modules/Animation/runtime/SkeletonPose.h"

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <new>

namespace
{
    // Smallest of the skeleton's count and the two pose counts, so an index below it is valid in
    // all three arrays.
    inline uint32_t Least(uint32_t a, uint32_t b, uint32_t c)
    {
        const uint32_t ab = a < b ? a : b;
        return ab < c ? ab : c;
    }

    // The parent a pass may follow: an earlier node, else -1 (the node counts as a root).
    inline int32_t ParentOf(const Node* nodes, int32_t index)
    {
        // Demanding a smaller index makes each step upwards strictly descend, so a walk ends
        // whatever the parent ids hold, and it keeps the parent inside a range that holds the
        // node. A node 3 whose parent id is 3 or 7 counts as a root.
        const int32_t parent = nodes[index].m_ParentId;
        return parent >= 0 && parent < index ? parent : -1;
    }

    // compose and relative written straight into the output: every input is loaded first, so the
    // output may be the child.
    inline void ComposeInto(const xform& parent, const xform& child, xform& out)
    {
        const __m128 pq = Load(parent.q);
        const __m128 ps = Load(parent.s);
        // Scale, then rotate, then translate: with a parent of scale 2, no rotation and
        // translation (1, 0, 0), a child at (3, 0, 0) lands at 2 * 3 + 1 = 7 on x.
        const __m128 t = _mm_add_ps(QuaternionRotate(pq, _mm_mul_ps(ps, Load(child.t))), Load(parent.t));
        const __m128 q = QuaternionMultiply(pq, Load(child.q));
        // Scales multiply per component without regard to the rotation between them. An xform has
        // no place for shear, so under non-uniform scales the result can differ from the product
        // that MultiplyAffine gives.
        const __m128 s = _mm_mul_ps(ps, Load(child.s));
        Store(t, out.t);
        Store(q, out.q);
        Store(s, out.s);
    }

    // Inverse of ComposeInto: finds the xform that, composed under parent, gives global. All loads
    // come before the first store, so out may be the global input.
    inline void RelativeInto(const xform& parent, const xform& global, xform& out)
    {
        // The conjugate equals the inverse only for a unit quaternion, so the parent rotation has
        // to be normalised.
        const __m128 inverse = QuaternionConjugate(Load(parent.q));
        const __m128 reciprocal = SafeReciprocal(Load(parent.s));
        // Undoes the compose steps in reverse order: subtract the translation, rotate back, divide
        // by the scale. For the parent above ComposeInto's example, 7 becomes (7 - 1) / 2 = 3.
        const __m128 t = _mm_mul_ps(QuaternionRotate(inverse, _mm_sub_ps(Load(global.t), Load(parent.t))), reciprocal);
        const __m128 q = QuaternionMultiply(inverse, Load(global.q));
        const __m128 s = _mm_mul_ps(reciprocal, Load(global.s));
        Store(t, out.t);
        Store(q, out.q);
        Store(s, out.s);
    }

    // Each result is the parent input of the next node down, so normalising here keeps rounding
    // errors in length from growing along the chain.
    inline __m128 GlobalRotation(__m128 parent, __m128 local)
    {
        return QuaternionNormalize(QuaternionMultiply(parent, local));
    }
    // Inverse of GlobalRotation. The conjugate stands in for the inverse, which needs a unit
    // parentGlobal.
    inline __m128 LocalRotation(__m128 parentGlobal, __m128 global)
    {
        return QuaternionNormalize(QuaternionMultiply(QuaternionConjugate(parentGlobal), global));
    }

    // Range test for node numbers and for entries of index arrays alike. Negative numbers are
    // turned down before the unsigned comparison.
    bool IsNode(int32_t node, uint32_t count)
    {
        return node >= 0 && uint32_t(node) < count;
    }

    // Runs step(k, parent) for the nodes from the top of the chain (the stop node, or the root
    // when the stop node is no ancestor) down to node, parents first; parent is -1 at a root.
    // Paths are gathered in pieces, so that deep skeletons use neither recursion depth nor memory.
    template<class Step>
    void WalkChainDownwards(const Node* nodes, uint32_t count, int32_t node, int32_t stopNode, const Step& step)
    {
        // Nodes held per call. Each further piece of a chain costs one more recursion level: a
        // chain of 150 nodes is cut into 64, 64 and 22.
        constexpr uint32_t kPieceLength = 64;
        int32_t path[kPieceLength];
        uint32_t length = 0;
        int32_t current = node;
        bool reachedTop = false;
        while (length < kPieceLength)
        {
            // The node is recorded before the stop test, so the stop node itself belongs to the
            // chain. The first node is recorded unchecked, which is why ChainDownwards tests it
            // beforehand.
            path[length++] = current;
            const int32_t parent = ParentOf(nodes, current);
            if (parent == -1 || current == stopNode)
            {
                reachedTop = true;
                break;
            }
            current = parent;
        }
        // The nodes above this piece must run first, as the steps below read their results. The
        // path can only end short of the top when its last node has a parent, so the recursion
        // starts from a valid node.
        if (!reachedTop)
            WalkChainDownwards(nodes, count, ParentOf(nodes, path[length - 1]), stopNode, step);
        // The path was gathered from the bottom up, so it is run backwards. The topmost node is
        // passed its real parent even when it is the stop node.
        for (uint32_t i = length; i-- > 0;)
            step(path[i], ParentOf(nodes, path[i]));
    }

    // Runs step(node, parent) from the node up to and including the stop node, or to the root. A
    // child is handled before its parent changes, so a step that reads the parent's input may work
    // in place.
    template<class Step>
    void WalkChainUpwards(const Node* nodes, uint32_t count, int32_t node, int32_t stopNode, Step step)
    {
        // An invalid start node gives no steps. A chain has at most count nodes because parents
        // have smaller indices, so the step limit does not shorten one.
        for (uint32_t steps = 0; IsNode(node, count) && steps < count; ++steps)
        {
            const int32_t parent = ParentOf(nodes, node);
            step(node, parent);
            if (parent == -1 || node == stopNode)
                return;
            node = parent;
        }
    }

    // Expands a unit quaternion into three axis columns, each multiplied by its own scale
    // component. With q = (0, 0, 0.6, 0.8) and scale 1, c0 is (1 - 2 * 0.36, 2 * 0.8 * 0.6, 0) =
    // (0.28, 0.96, 0) and c1 is (-0.96, 0.28, 0).
    void WriteMatrix(const xform& x, AffineMatrix& m)
    {
        const float qx = x.q.x, qy = x.q.y, qz = x.q.z, qw = x.q.w;
        m.c0 = float4{(1.0f - 2.0f * (qy * qy + qz * qz)) * x.s.x, 2.0f * (qx * qy + qw * qz) * x.s.x, 2.0f * (qx * qz - qw * qy) * x.s.x, 0.0f};
        m.c1 = float4{2.0f * (qx * qy - qw * qz) * x.s.y, (1.0f - 2.0f * (qx * qx + qz * qz)) * x.s.y, 2.0f * (qy * qz + qw * qx) * x.s.y, 0.0f};
        m.c2 = float4{2.0f * (qx * qz + qw * qy) * x.s.z, 2.0f * (qy * qz - qw * qx) * x.s.z, (1.0f - 2.0f * (qx * qx + qy * qy)) * x.s.z, 0.0f};
        // The fourth component of t is carried over as it is; Column does not read it when this
        // matrix is the child of a product.
        m.c3 = float4{x.t.x, x.t.y, x.t.z, x.t.w};
    }

    // Applies only the parent's three axis columns to c, ignoring c.w. Axis columns need no more
    // than this; a translation also needs the parent's c3, which the caller adds.
    inline __m128 Column(const AffineMatrix& parent, const float4& c)
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(Load(parent.c0), _mm_set1_ps(c.x)), _mm_mul_ps(Load(parent.c1), _mm_set1_ps(c.y))), _mm_mul_ps(Load(parent.c2), _mm_set1_ps(c.z)));
    }

    // Makes a pose in two blocks, the header and then the element array, which the header reaches
    // through its offset. On failure it releases what it took and returns null.
    template<class Element, class Header>
    Header* AllocatePoseOf(const Skeleton& skeleton, AnimationAllocator& allocator)
    {
        // The product is formed in 64 bits so that it cannot wrap. For 64-byte matrices 67,108,863
        // nodes pass and 67,108,864 (exactly 2^32 bytes) are refused.
        if (uint64_t(skeleton.m_Count) * sizeof(Element) > UINT32_MAX)
            return nullptr;
        void* memory = allocator.Allocate(sizeof(Header), alignof(Header));
        if (memory == nullptr)
            return nullptr;
        // The header is constructed at once, so an empty skeleton gets a valid pose with count 0
        // and no element block.
        Header* pose = new (memory) Header();
        if (skeleton.m_Count == 0)
            return pose;
        Element* elements = static_cast<Element*>(allocator.Allocate(size_t(skeleton.m_Count) * sizeof(Element), alignof(Element)));
        // Setting the offset can fail as well: the field is only four bytes wide and cannot span
        // every distance between two blocks. That is handled like a failed allocation.
        if (elements == nullptr || !pose->m_X.Set(elements))
        {
            // Elements may be null here, so Deallocate has to accept null.
            allocator.Deallocate(elements);
            allocator.Deallocate(pose);
            return nullptr;
        }
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
            new (&elements[i]) Element();
        // Set last, once the array is attached and constructed, so the count covers only elements
        // that exist.
        pose->m_Count = skeleton.m_Count;
        return pose;
    }

    // Frees the elements before the header, because the offset that leads to them lives in the
    // header. The allocator must be the one the pose came from. An empty pose passes a null
    // element pointer on to Deallocate.
    template<class Header>
    void FreePoseOf(Header* pose, AnimationAllocator& allocator)
    {
        if (pose == nullptr)
            return;
        allocator.Deallocate(pose->m_X.Get());
        allocator.Deallocate(pose);
    }
}

SkeletonPose* AllocateSkeletonPose(const Skeleton& skeleton, AnimationAllocator& allocator)
{
    return AllocatePoseOf<xform, SkeletonPose>(skeleton, allocator);
}

// Null is accepted and does nothing.
void FreeSkeletonPose(SkeletonPose* pose, AnimationAllocator& allocator)
{
    FreePoseOf(pose, allocator);
}

MatrixPose* AllocateMatrixPose(const Skeleton& skeleton, AnimationAllocator& allocator)
{
    return AllocatePoseOf<AffineMatrix, MatrixPose>(skeleton, allocator);
}

void FreeMatrixPose(MatrixPose* pose, AnimationAllocator& allocator)
{
    FreePoseOf(pose, allocator);
}

// The identity comes from the member initialisers of AffineMatrix.
AffineMatrix IdentityAffineMatrix()
{
    return AffineMatrix();
}

AffineMatrix XformToMatrix(const xform& x)
{
    AffineMatrix m;
    WriteMatrix(x, m);
    return m;
}

// The product is built in a local and returned by value, so the result may be assigned over either
// input, as MatrixStep does when both poses are one.
AffineMatrix MultiplyAffine(const AffineMatrix& parent, const AffineMatrix& child)
{
    AffineMatrix m;
    Store(Column(parent, child.c0), m.c0);
    Store(Column(parent, child.c1), m.c1);
    Store(Column(parent, child.c2), m.c2);
    // Only the translation column takes the parent's c3 on top: parent axes of length 2 and c3.x =
    // 1 turn a child translation of 3 into 7.
    Store(_mm_add_ps(Column(parent, child.c3), Load(parent.c3)), m.c3);
    return m;
}

// Destination elements past the shorter count keep their contents.
void PoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[i] = source.m_X[i];
}

// Converts each xform on its own without looking at parents, so a local pose gives local matrices
// and a global pose gives global ones.
void PoseToMatrices(const SkeletonPose& source, MatrixPose& destination)
{
    const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        WriteMatrix(source.m_X[i], destination.m_X[i]);
}

// The index array needs an entry for each k below both count and the source's count. When an index
// repeats, the later k wins: with {2, 2}, element 2 ends up as source[1].
void PoseCopyToIndices(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* index)
{
    for (uint32_t k = 0; k < count && k < source.m_Count; ++k)
    {
        if (IsNode(index[k], destination.m_Count))
            destination.m_X[index[k]] = source.m_X[k];
    }
}

// Matrix form of PoseCopyToIndices, with the same limits and the same outcome for repeated
// indices.
void PoseToMatricesAtIndices(const SkeletonPose& source, MatrixPose& destination, uint32_t count, const int32_t* index)
{
    for (uint32_t k = 0; k < count && k < source.m_Count; ++k)
    {
        if (IsNode(index[k], destination.m_Count))
            WriteMatrix(source.m_X[k], destination.m_X[index[k]]);
    }
}

// Looks each source id up in the destination skeleton, so the two may order their nodes
// differently. If several source nodes share an id, the last of them is what stays.
void PoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& source, const Skeleton& destinationSkeleton, SkeletonPose& destination)
{
    const uint32_t count = sourceSkeleton.m_Count < source.m_Count ? sourceSkeleton.m_Count : source.m_Count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t j = FindIDInOffsetArray(destinationSkeleton, sourceSkeleton.m_ID[i]);
        // Passes over a negative lookup result, and also a node that lies beyond a destination
        // pose shorter than its skeleton.
        if (IsNode(j, destination.m_Count))
            destination.m_X[j] = source.m_X[i];
    }
}

// Same matching as PoseCopyByID, with each matched xform expanded to a matrix on the way.
void PoseToMatricesByID(const Skeleton& sourceSkeleton, const SkeletonPose& source, const Skeleton& destinationSkeleton, MatrixPose& destination)
{
    const uint32_t count = sourceSkeleton.m_Count < source.m_Count ? sourceSkeleton.m_Count : source.m_Count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t j = FindIDInOffsetArray(destinationSkeleton, sourceSkeleton.m_ID[i]);
        if (IsNode(j, destination.m_Count))
            WriteMatrix(source.m_X[i], destination.m_X[j]);
    }
}

namespace
{
    // One node of a conversion from its parent's value (parent -1 at a root), shared by the
    // whole-pose and the chain forms.
    struct ComposeStep
    {
        const xform* in;
        xform* out;
        void operator()(int32_t k, int32_t parent) const
        {
            // Reads the parent from the output, so the parent must already be global: this step
            // needs a parents-first order.
            if (parent >= 0)
                ComposeInto(out[parent], in[k], out[k]);
            else
                out[k] = in[k];
        }
    };
    // Reads the parent from the input. With separate poses the order is free; within one pose a
    // child must be done before its parent is overwritten.
    struct RelativeStep
    {
        const xform* in;
        xform* out;
        void operator()(int32_t k, int32_t parent) const
        {
            if (parent >= 0)
                RelativeInto(in[parent], in[k], out[k]);
            else
                out[k] = in[k];
        }
    };
    // Parents first, as for ComposeStep. Matrices keep the shear that non-uniform scales produce
    // under rotation.
    struct MatrixStep
    {
        const AffineMatrix* in;
        AffineMatrix* out;
        void operator()(int32_t k, int32_t parent) const { out[k] = parent >= 0 ? MultiplyAffine(out[parent], in[k]) : in[k]; }
    };
    // Parents first, since it reads the output's parent rotation. A root's rotation is copied
    // without normalising.
    struct GlobalRotationStep
    {
        const xform* in;
        xform* out;
        void operator()(int32_t k, int32_t parent) const
        {
            if (parent >= 0)
                Store(GlobalRotation(Load(out[parent].q), Load(in[k].q)), out[k].q);
            else
                out[k].q = in[k].q;
        }
    };
    // Reads the input's parent rotation, so working in place needs children first. A root's
    // rotation is copied as it is.
    struct LocalRotationStep
    {
        const xform* in;
        xform* out;
        void operator()(int32_t k, int32_t parent) const
        {
            if (parent >= 0)
                Store(LocalRotation(Load(in[parent].q), Load(in[k].q)), out[k].q);
            else
                out[k].q = in[k].q;
        }
    };

    // Ascending order is enough to have parents done first, because ParentOf only returns smaller
    // indices.
    template<class Step>
    void ForEachNode(const Node* nodes, uint32_t count, Step step)
    {
        for (uint32_t i = 0; i < count; ++i)
            step(int32_t(i), ParentOf(nodes, int32_t(i)));
    }

    // Children first, so that one pose may be both input and output of a parent-reading step.
    template<class Step>
    void ForEachNodeChildrenFirst(const Node* nodes, uint32_t count, Step step)
    {
        for (uint32_t i = count; i-- > 0;)
            step(int32_t(i), ParentOf(nodes, int32_t(i)));
    }

    // Tests the start node, which WalkChainDownwards uses as an array index straight away. An
    // invalid node converts nothing.
    template<class Step>
    void ChainDownwards(const Skeleton& skeleton, uint32_t count, int32_t node, int32_t stopNode, Step step)
    {
        if (IsNode(node, count))
            WalkChainDownwards(skeleton.m_Node.Get(), count, node, stopNode, step);
    }
}

// Local x translations 1, 2, 3 along an unrotated, unscaled chain become 1, 3, 6. Sharing one pose
// works because a node's local value is read just before it is replaced, and its parent is wanted
// in global form.
void PoseLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    ForEachNode(skeleton.m_Node.Get(), Least(skeleton.m_Count, local.m_Count, global.m_Count), ComposeStep{local.m_X.Get(), global.m_X.Get()});
}

void PoseGlobalToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const uint32_t count = Least(skeleton.m_Count, local.m_Count, global.m_Count);
    // Must come before the comparison below: two empty poses both have a null array and would be
    // reported as the same pose.
    if (count == 0)
        return;
    // Ascending order would read parents already turned local. The arrays are compared too, since
    // two headers can lead to the same elements.
    if (&global == &local || global.m_X.Get() == local.m_X.Get())
    {
        ReportAssertion("a global pose is turned local into another pose", __FILE__, 0, __LINE__);
        return;
    }
    ForEachNode(skeleton.m_Node.Get(), count, RelativeStep{global.m_X.Get(), local.m_X.Get()});
}

// The stop node is converted too, from its own parent's entry in the global pose. Unless it is a
// root, that entry must be up to date beforehand; nodes off the chain are left alone.
void PoseLocalToGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stopNode)
{
    ChainDownwards(skeleton, Least(skeleton.m_Count, local.m_Count, global.m_Count), node, stopNode, ComposeStep{local.m_X.Get(), global.m_X.Get()});
}

// Children go first here, so unlike the whole-pose form this one also works within a single pose.
// No separate node test is needed, as the upward walk makes its own.
void PoseGlobalToLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stopNode)
{
    WalkChainUpwards(skeleton.m_Node.Get(), Least(skeleton.m_Count, local.m_Count, global.m_Count), node, stopNode, RelativeStep{global.m_X.Get(), local.m_X.Get()});
}

void MatrixPoseLocalToGlobal(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global)
{
    ForEachNode(skeleton.m_Node.Get(), Least(skeleton.m_Count, local.m_Count, global.m_Count), MatrixStep{local.m_X.Get(), global.m_X.Get()});
}

// As with the xform chain, the entry above the stop node in the global pose is an input and must
// already be right.
void MatrixPoseLocalToGlobalChain(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global, int32_t node, int32_t stopNode)
{
    ChainDownwards(skeleton, Least(skeleton.m_Count, local.m_Count, global.m_Count), node, stopNode, MatrixStep{local.m_X.Get(), global.m_X.Get()});
}

void PoseLocalToGlobalRotations(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    ForEachNode(skeleton.m_Node.Get(), Least(skeleton.m_Count, local.m_Count, global.m_Count), GlobalRotationStep{local.m_X.Get(), global.m_X.Get()});
}

void PoseLocalToGlobalRotationsChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stopNode)
{
    ChainDownwards(skeleton, Least(skeleton.m_Count, local.m_Count, global.m_Count), node, stopNode, GlobalRotationStep{local.m_X.Get(), global.m_X.Get()});
}

// Runs children first, so one pose may be both input and output: node 2 reads node 1's global
// rotation before node 1 is made local.
void PoseGlobalToLocalRotations(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    ForEachNodeChildrenFirst(skeleton.m_Node.Get(), Least(skeleton.m_Count, local.m_Count, global.m_Count), LocalRotationStep{global.m_X.Get(), local.m_X.Get()});
}

void PoseGlobalToLocalRotationsChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stopNode)
{
    WalkChainUpwards(skeleton.m_Node.Get(), Least(skeleton.m_Count, local.m_Count, global.m_Count), node, stopNode, LocalRotationStep{global.m_X.Get(), local.m_X.Get()});
}

float4 NodeGlobalRotationMirrored(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    const uint32_t count = skeleton.m_Count < local.m_Count ? skeleton.m_Count : local.m_Count;
    // An invalid node gives the identity rotation.
    if (!IsNode(node, count))
        return float4{0.0f, 0.0f, 0.0f, 1.0f};
    const Node* nodes = skeleton.m_Node.Get();
    const xform* pose = local.m_X.Get();
    // Starts from the node's own rotation. Its own scale plays no part; only those of its
    // ancestors do.
    __m128 r = Load(pose[node].q);
    for (int32_t a = ParentOf(nodes, node); a >= 0; a = ParentOf(nodes, a))
    {
        const float sx = SignBitSet(pose[a].s.x) ? -1.0f : 1.0f;
        const float sy = SignBitSet(pose[a].s.y) ? -1.0f : 1.0f;
        const float sz = SignBitSet(pose[a].s.z) ? -1.0f : 1.0f;
        // Reflecting a rotation by axis signs multiplies each vector part by the signs of the
        // other two axes. With only x negative the factors are (1, -1, -1, 1): turns about x stay,
        // those about y and z reverse. With all three negative the rotation is unchanged.
        r = _mm_mul_ps(r, _mm_setr_ps(sy * sz, sx * sz, sx * sy, 1.0f));
        // The ancestor's rotation goes on after its reflection, as its scale acts before its
        // rotation.
        r = QuaternionMultiply(Load(pose[a].q), r);
    }
    return ToFloat4(r);
}
