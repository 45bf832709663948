/*
 * Hashes a fixed list of names with CRC-32 and hands the results out by position. The first call
 * of either public function builds the table through Table(); later calls read the same entries.
 * Position i in the list is position i in the table, so inserting or reordering names changes what
 * callers' numbers mean.
 */
#include "Modules/Animation/runtime/BuiltinValueNames.h"

#include "Runtime/Utilities/CRC32.h"

#include <cstring>

namespace
{
    // The positions are the interface: callers address entries by number.
    const char* const kBuiltinValueNames[kBuiltinValueNameCount] = {
        "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin", "MaxMax",
        "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC", "WeightD", "WeightE", "OutA", "OutB",
        "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX",
        "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime",
        "DoTransition", "NextStateStartTime", "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight",
        "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR",
        "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT",
        "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT",
        "RightFootStableQ", "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet",
        "LeftFootSafeX", "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ",
        "QuaternionW", "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve",
    };

    struct BuiltinValueNameTable
    {
        // Each entry points at the string literal it was hashed from, so the names stay valid for
        // the whole run.
        BuiltinValueName entries[kBuiltinValueNameCount];

        BuiltinValueNameTable()
        {
            // The hash leaves out the terminating zero. A list shorter than kBuiltinValueNameCount
            // would still compile but leave null pointers for strlen, so list and count must
            // change together.
            for (uint32_t i = 0; i < kBuiltinValueNameCount; ++i)
                entries[i] = BuiltinValueName{ComputeCRC32(kBuiltinValueNames[i], std::strlen(kBuiltinValueNames[i])), kBuiltinValueNames[i]};
        }
    };

    const BuiltinValueNameTable& Table()
    {
        // The language's guarded static: concurrent first callers wait for one build.
        static const BuiltinValueNameTable table;
        return table;
    }
}

const BuiltinValueName* GetBuiltinValueNameTable()
{
    return Table().entries;
}

uint32_t GetBuiltinValueID(uint32_t position)
{
    // The last valid position is 102; 103 already yields 0.
    return position < kBuiltinValueNameCount ? Table().entries[position].id : 0;
}
