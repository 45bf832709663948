// The default file source of the persistent store: the opener of real data files.
#include "Runtime/Assets/SerializedFileSource.h"

#include "Runtime/Assets/SerializedFileAdapter.h"

SerializedFileSource& GetDefaultSerializedFileSource()
{
    return GetSerializedFileOpener();
}
