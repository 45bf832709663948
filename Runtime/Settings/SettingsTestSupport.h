// Test-only helpers of the settings tests: the type registry with the engine classes, objects
// written and read through the binary and type-tree transfers, and the committed golden texts.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The engine classes registered once per test program (the class records carry the names).
inline void EnsureEngineClassesRegistered()
{
    if (GetTypeRegistry() != nullptr && kTypeRecordPlayerSettings.HasValidRuntimeTypeIndex())
        return;
    CreateTypeRegistry();
    RegisterCoreClasses();
    GetTypeRegistry()->AssignRuntimeTypeIndices();
}


// The dump of the root's children from the one named first to the one named last, each at indent 1.
inline std::string DumpChildRange(const TypeTree& tree, const char* first, const char* last)
{
    EngineString text(kMemTempAlloc);
    bool inside = false;
    for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); !child.IsNull(); child = TypeTreeNextSibling(child))
    {
        if (strcmp(TypeTreeFieldName(child), first) == 0)
            inside = true;
        if (inside)
            DumpTypeTreeText(child, 1, text);
        if (inside && strcmp(TypeTreeFieldName(child), last) == 0)
            break;
    }
    return text.c_str();
}

inline TypeTreeIterator FindRootChild(const TypeTree& tree, const char* name)
{
    for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); !child.IsNull(); child = TypeTreeNextSibling(child))
    {
        if (strcmp(TypeTreeFieldName(child), name) == 0)
            return child;
    }
    return TypeTreeIterator{nullptr, 0};
}

// A committed golden text beside this header.
inline std::string ReadSettingsGolden(const char* fileName)
{
    std::string path = __FILE__;
    path = path.substr(0, path.rfind('/')) + "/TestData/" + fileName;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

