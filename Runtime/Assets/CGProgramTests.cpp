// CGProgram: produced by its type id and read as a TextAsset, with its program strings empty.
#include "Runtime/Assets/CGProgram.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Produces an object through the type registry by the CGProgram record and feeds it bytes written
// from a plain TextAsset. Reading must use up exactly those bytes and writing must give them back
// unchanged, which shows that the class adds nothing to the stored form. The two program strings
// stay empty throughout.
TEST(CGProgram, ProducedByTypeId109AndReadAsATextAsset)
{
    // Another test in the same process may have registered the classes already, and registering
    // them is not repeated then. Runtime indices are assigned only when this record has none yet.
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    else if (!kTypeRecordCGProgram.HasValidRuntimeTypeIndex())
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    const TypeRecord* record = FindTypeByName("CGProgram");
    ASSERT_EQ(&kTypeRecordCGProgram, record);
    EXPECT_EQ(109, record->persistentTypeID);
    EXPECT_EQ(&kTypeRecordTextAsset, record->base);

    TextAsset written(kMemTextAsset);
    written.SetName("Program");
    written.SetScriptText(EngineString("#ifdef VERTEX\nvoid main() {}\n#endif\n"));
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(written);

    Object* object = ProduceObject(&kTypeRecordObject, record, 0, kMemTextAsset, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(&kTypeRecordCGProgram, object->GetType());
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*object, bytes));
    CGProgram* program = static_cast<CGProgram*>(object);
    EXPECT_STREQ("Program", program->GetName());
    EXPECT_EQ("#ifdef VERTEX\nvoid main() {}\n#endif\n", std::string(program->GetScriptText().c_str()));
    EXPECT_TRUE(program->GetProgramName().empty());
    EXPECT_TRUE(program->GetProgramPath().empty());
    // Written back it is byte for byte the text asset.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*program));
    DeleteObject(object);
}
