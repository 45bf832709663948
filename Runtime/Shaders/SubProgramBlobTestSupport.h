// Test helper: writes sub-program blobs field by field in their stored layout (32-bit little-
// endian words, strings as a length, the text and padding to a word boundary).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class SubProgramBlobWriter
{
public:
    std::vector<uint8_t> bytes;

    SubProgramBlobWriter& Word(uint32_t value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &value, 4);
        return *this;
    }
    SubProgramBlobWriter& String(const std::string& text)
    {
        Word(uint32_t(text.size()));
        return Bytes(text.data(), text.size());
    }
    SubProgramBlobWriter& Bytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    // Version, program type, the four uninterpreted words and the keywords.
    SubProgramBlobWriter& Header(uint32_t version, uint32_t type, const std::vector<std::string>& keywords)
    {
        Word(version).Word(type).Word(0x11111111).Word(0x22222222).Word(0x33333333).Word(0x44444444);
        Word(uint32_t(keywords.size()));
        for (const std::string& keyword : keywords)
            String(keyword);
        return *this;
    }
    SubProgramBlobWriter& Code(const std::string& code)
    {
        Word(uint32_t(code.size()));
        return Bytes(code.data(), code.size());
    }
    SubProgramBlobWriter& Channels(uint32_t sourceMap, const std::vector<std::pair<int32_t, int32_t>>& pairs)
    {
        Word(sourceMap).Word(uint32_t(pairs.size()));
        for (const auto& pair : pairs)
            Word(uint32_t(pair.first)).Word(uint32_t(pair.second));
        return *this;
    }
    // A parameter record: its name and {type, rows, columns, is-matrix, array size, index}.
    SubProgramBlobWriter& Parameter(const std::string& name, uint32_t type, uint32_t rows, uint32_t columns, bool matrix,
        uint32_t arraySize, uint32_t index)
    {
        String(name);
        return Word(type).Word(rows).Word(columns).Word(matrix ? 1 : 0).Word(arraySize).Word(index);
    }
    // A binding record; the multisampled word only when asked for.
    SubProgramBlobWriter& Binding(const std::string& name, uint32_t kind, uint32_t index, uint32_t extra, bool withFlag = false, uint32_t flag = 0)
    {
        String(name).Word(kind).Word(index).Word(extra);
        if (withFlag)
            Word(flag);
        return *this;
    }
};
