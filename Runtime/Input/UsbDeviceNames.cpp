/*
 * Finds the manufacturer and product names of a USB joystick in the system's usb.ids text. The
 * first lookup reads the file into two sorted maps, one by vendor and one by vendor and product;
 * later lookups only search them. The maps live in one heap object, made at runtime initialization
 * or on first use and deleted at cleanup. Text passed straight to LoadUsbIdsText also marks the
 * tables as loaded, so lookups then leave the disk alone until ReleaseUsbDeviceNames.
 */
#include "Runtime/Input/UsbDeviceNames.h"

#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>
#include <map>
#include <utility>

namespace
{
// Charges the map nodes to kMemInput, aligned to at least 16 bytes. It holds no state, so all
// instances compare equal and one may free what another allocated; the converting constructor lets
// std::map rebind it to its node type.
template<typename T>
struct UsbTableAllocator
{
    typedef T value_type;
    UsbTableAllocator() = default;
    template<typename U>
    UsbTableAllocator(const UsbTableAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(KAVRI_MALLOC_ALIGNED(kMemInput, sizeof(T) * count, alignof(T) > 16 ? alignof(T) : 16)); }
    void deallocate(T* pointer, size_t) { KAVRI_FREE(kMemInput, pointer); }
    template<typename U>
    bool operator==(const UsbTableAllocator<U>&) const { return true; }
    template<typename U>
    bool operator!=(const UsbTableAllocator<U>&) const { return false; }
};

// Vendor key first, then product key: product ids are unique only within a vendor.
typedef std::pair<EngineString, EngineString> UsbProductKey;
typedef std::map<EngineString, EngineString, std::less<EngineString>, UsbTableAllocator<std::pair<const EngineString, EngineString>>> UsbVendorTable;
typedef std::map<UsbProductKey, EngineString, std::less<UsbProductKey>, UsbTableAllocator<std::pair<const UsbProductKey, EngineString>>> UsbProductTable;

struct UsbIdTables
{
    UsbVendorTable vendors;
    UsbProductTable products;
    bool loaded = false;
};

UsbIdTables* s_UsbIdTables = nullptr;

// Tried in this order; the first file that exists is the one used.
const char* const kSystemUsbIdsPaths[] = {
    "/var/lib/usbutils/usb.ids",
    "/usr/share/misc/usb.ids",
    "/usr/share/hwdata/usb.ids",
};

const char* const* SystemUsbIdsPaths(size_t& count)
{
    count = sizeof(kSystemUsbIdsPaths) / sizeof(kSystemUsbIdsPaths[0]);
    return kSystemUsbIdsPaths;
}

UsbIdsPathsFunction s_UsbIdsPaths = SystemUsbIdsPaths;

UsbIdTables& GetUsbIdTables()
{
    if (s_UsbIdTables == nullptr)
        s_UsbIdTables = KAVRI_NEW(UsbIdTables, kMemInput)();
    return *s_UsbIdTables;
}

void CreateUsbIdTables(void*)
{
    GetUsbIdTables();
}

void DestroyUsbIdTables(void*)
{
    KAVRI_DELETE(s_UsbIdTables, kMemInput);
    s_UsbIdTables = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_UsbIdTablesRegistration(CreateUsbIdTables, DestroyUsbIdTables);

// Position of the first two consecutive spaces at or after from, or -1.
ptrdiff_t FindDoubleSpace(const char* line, size_t length, size_t from)
{
    for (size_t i = from; i + 1 < length; ++i)
    {
        if (line[i] == ' ' && line[i + 1] == ' ')
            return static_cast<ptrdiff_t>(i);
    }
    return -1;
}

// The line must not be empty, as its first character is read unchecked. "1d6b  Name" has its
// double space at 4, so the key is 4 characters and the name starts at 6; a product line has a
// leading tab, which the key leaves out. Comments and lines with two tabs are skipped. A repeated
// key replaces the earlier name.
void ReadUsbIdsLine(UsbIdTables& tables, const char* line, size_t length, EngineString& lastVendor)
{
    if (line[0] == '#' || (length >= 2 && line[0] == '\t' && line[1] == '\t'))
        return;
    if (line[0] == '\t')
    {
        if (length < 3)
            return;
        ptrdiff_t spaces = FindDoubleSpace(line, length, 1);
        if (spaces <= 1)
            return;
        EngineString key(line + 1, static_cast<size_t>(spaces) - 1, kMemInput);
        // Can't underflow: both spaces lie inside the line, so the length is at least spaces + 2.
        // A line ending there gives an empty name.
        EngineString name(line + spaces + 2, length - static_cast<size_t>(spaces) - 2, kMemInput);
        tables.products[UsbProductKey(lastVendor, key)] = name;
        return;
    }
    if (length < 2)
        return;
    ptrdiff_t spaces = FindDoubleSpace(line, length, 0);
    if (spaces <= 0)
        return;
    EngineString key(line, static_cast<size_t>(spaces), kMemInput);
    tables.vendors[key] = EngineString(line + spaces + 2, length - static_cast<size_t>(spaces) - 2, kMemInput);
    // Product lines carry no vendor of their own and belong to the last vendor line above them.
    lastVendor = key;
}

// A file that exists but can't be read ends the search. After a failure the tables stay unloaded,
// so the next lookup tries again.
bool LoadUsbIdsDatabase(UsbIdTables& tables)
{
    size_t count = 0;
    const char* const* paths = s_UsbIdsPaths(count);
    for (size_t i = 0; i < count; ++i)
    {
        EngineString path(paths[i], kMemInput);
        if (!FileExists(path))
            continue;
        EngineString text(kMemInput);
        if (!ReadWholeFile(text, path))
            return false;
        LoadUsbIdsText(text.c_str(), text.size());
        return true;
    }
    return false;
}

// Low byte first: the bytes 6b 1d give 0x1d6b.
uint16_t ReadGuidWord(const JoystickGuid& guid, size_t offset)
{
    return static_cast<uint16_t>(guid.data[offset] | (guid.data[offset + 1] << 8));
}
}

// Adds to what the tables already hold; it doesn't clear them first.
void LoadUsbIdsText(const char* text, size_t length)
{
    UsbIdTables& tables = GetUsbIdTables();
    // An empty text may come as a null pointer, which memchr must not be given.
    const void* zero = length != 0 ? std::memchr(text, 0, length) : nullptr;
    // The text ends at the first zero byte, even if length goes further.
    if (zero != nullptr)
        length = static_cast<size_t>(static_cast<const char*>(zero) - text);
    EngineString lastVendor(kMemInput);
    size_t start = 0;
    while (start < length)
    {
        const void* feed = std::memchr(text + start, '\n', length - start);
        size_t end = feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - text) : length;
        // Skipping empty lines is what guarantees ReadUsbIdsLine a first character.
        if (end > start)
            ReadUsbIdsLine(tables, text + start, end - start, lastVendor);
        start = end + 1;
    }
    tables.loaded = true;
}

// Returns false, with the outputs unchanged, only when no database could be loaded. An unknown
// vendor or product still gives true with an empty name, so callers must check the strings.
bool LookupUsbDeviceNames(const JoystickGuid& joystickGuid, EngineString& manufacturer, EngineString& product, EngineString& version)
{
    UsbIdTables& tables = GetUsbIdTables();
    if (!tables.loaded && !LoadUsbIdsDatabase(tables))
        return false;
    // Keys are the database's four lower-case hexadecimal digits of the 16-bit words.
    uint16_t vendorWord = ReadGuidWord(joystickGuid, 4);
    uint16_t productWord = ReadGuidWord(joystickGuid, 8);
    // Read as signed and printed in decimal: 0x0110 gives "272" and 0xffff gives "-1".
    int16_t versionWord = static_cast<int16_t>(ReadGuidWord(joystickGuid, 12));
    EngineString vendorKey = Format("%04x", static_cast<unsigned>(vendorWord));
    EngineString productKey = Format("%04x", static_cast<unsigned>(productWord));

    UsbVendorTable::const_iterator vendor = tables.vendors.find(vendorKey);
    manufacturer = vendor != tables.vendors.end() ? vendor->second : EngineString();
    UsbProductTable::const_iterator found = tables.products.find(UsbProductKey(vendorKey, productKey));
    product = found != tables.products.end() ? found->second : EngineString();
    version = Format("%d", static_cast<int>(versionWord));
    return true;
}

// Empties the tables but keeps the object; clearing the loaded flag makes the next lookup read the
// database again.
void ReleaseUsbDeviceNames()
{
    if (s_UsbIdTables == nullptr)
        return;
    s_UsbIdTables->vendors.clear();
    s_UsbIdTables->products.clear();
    s_UsbIdTables->loaded = false;
}

// Null restores the system paths. Tables already loaded stay as they are, so a new function takes
// effect only at the next load.
void SetUsbIdsPathsFunction(UsbIdsPathsFunction function)
{
    s_UsbIdsPaths = function != nullptr ? function : SystemUsbIdsPaths;
}

// Counts what is loaded now and doesn't start a load, so it is 0 before the first lookup.
size_t GetUsbVendorCount()
{
    return GetUsbIdTables().vendors.size();
}

size_t GetUsbProductCount()
{
    return GetUsbIdTables().products.size();
}
