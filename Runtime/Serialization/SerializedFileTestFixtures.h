// Hand-assembled metadata blocks, one per layout family (formats 2 to 17), laid out field by field
// from the stored format with every offset counted in the comments. Each block is written once as
// a macro over the integer emitters, so that the same layout gives the little- and big-endian form.
#pragma once

#include <cstddef>
#include <cstdint>

#define KV_LE16(v) uint8_t(uint32_t(v) & 0xFF), uint8_t((uint32_t(v) >> 8) & 0xFF)
#define KV_BE16(v) uint8_t((uint32_t(v) >> 8) & 0xFF), uint8_t(uint32_t(v) & 0xFF)
#define KV_LE32(v) uint8_t(uint32_t(v) & 0xFF), uint8_t((uint32_t(v) >> 8) & 0xFF), uint8_t((uint32_t(v) >> 16) & 0xFF), uint8_t((uint32_t(v) >> 24) & 0xFF)
#define KV_BE32(v) uint8_t((uint32_t(v) >> 24) & 0xFF), uint8_t((uint32_t(v) >> 16) & 0xFF), uint8_t((uint32_t(v) >> 8) & 0xFF), uint8_t(uint32_t(v) & 0xFF)
// 64-bit values: low word first in little-endian files, high word first in big-endian ones.
#define KV_LE64(v) KV_LE32(uint64_t(v) & 0xFFFFFFFFu), KV_LE32(uint64_t(v) >> 32)
#define KV_BE64(v) KV_BE32(uint64_t(v) >> 32), KV_BE32(uint64_t(v) & 0xFFFFFFFFu)

#define KV_ENGINE_VERSION '2', '0', '1', '7', '.', '4', '.', '2', 'f', '2', 0
#define KV_GAMEOBJECT 'G', 'a', 'm', 'e', 'O', 'b', 'j', 'e', 'c', 't', 0
#define KV_BASE 'B', 'a', 's', 'e', 0
// Offsets into the common type names, bit 31 set.
#define KV_COMMON_GAMEOBJECT 0x800000ACu
#define KV_COMMON_BASE 0x80000037u
#define KV_COMMON_INT 0x800000DEu
#define KV_COMMON_MONOBEHAVIOUR 0x80000107u
#define KV_COMMON_PPTR_GAMEOBJECT 0x80000234u
#define KV_COMMON_M_GAMEOBJECT 0x80000176u
#define KV_COMMON_BOOL 0x8000004Cu
#define KV_COMMON_M_ENABLED 0x8000015Du
#define KV_COMMON_PPTR_MONOSCRIPT 0x80000268u
#define KV_COMMON_M_SCRIPT 0x800001EAu
#define KV_COMMON_M_NAME 0x800001ABu

// One blob node: version, level, flags, type name, field name, byte size, index, meta flags.
#define KV_NODE(I16, I32, version, level, flags, type, name, size, index, meta) \
    I16(version), uint8_t(level), uint8_t(flags), I32(type), I32(name), I32(size), I32(index), I32(meta)
#define KV_HASH(I32, a, b, c, d) I32(a), I32(b), I32(c), I32(d)

// ---- format 17: types carry stripped flag and script type index; objects name the type index ----
#define KV_FORMAT17(I16, I32, I64)                                                              \
    /*   0 engine version */ KV_ENGINE_VERSION,                                                  \
    /*  11 target platform */ I32(19),                                                           \
    /*  15 has type trees */ 1,                                                                  \
    /*  16 type count */ I32(2),                                                                 \
    /*  20 type 0: id 1 */ I32(1),                                                               \
    /*  24 stripped */ 0,                                                                        \
    /*  25 script type index */ I16(-1),                                                         \
    /*  27 type hash */ KV_HASH(I32, 0x11111111, 0x22222222, 0x33333333, 0x44444444),           \
    /*  43 blob: nodes, string bytes */ I32(2), I32(6),                                          \
    /*  51 root */ KV_NODE(I16, I32, 1, 0, 0, KV_COMMON_GAMEOBJECT, KV_COMMON_BASE, -1, 0, 0x8000), \
    /*  75 child */ KV_NODE(I16, I32, 1, 1, 0, KV_COMMON_INT, 0, 4, 1, 0),                      \
    /*  99 strings */ 'm', '_', 'F', 'o', 'o', 0,                                                \
    /* 105 type 1: id 114 */ I32(114),                                                           \
    /* 109 stripped */ 1,                                                                        \
    /* 110 script type index */ I16(0),                                                          \
    /* 112 script id hash */ KV_HASH(I32, 0xA1A1A1A1, 0xA2A2A2A2, 0xA3A3A3A3, 0xA4A4A4A4),      \
    /* 128 type hash */ KV_HASH(I32, 0xB1B1B1B1, 0xB2B2B2B2, 0xB3B3B3B3, 0xB4B4B4B4),           \
    /* 144 blob */ I32(1), I32(3),                                                               \
    /* 152 root */ KV_NODE(I16, I32, 2, 0, 0, KV_COMMON_MONOBEHAVIOUR, 0, -1, 0, 0),            \
    /* 176 strings */ 'a', 'b', 0,                                                               \
    /* 179 object count */ I32(2),                                                               \
    /* 183 pad */ 0,                                                                             \
    /* 184 object 0 */ I64(1), I32(0), I32(16), I32(0),                                          \
    /* 204 object 1 */ I64(0x123456789ALL), I32(16), I32(12), I32(1),                            \
    /* 224 script type count */ I32(1),                                                          \
    /* 228 file index, (aligned) local id */ I32(0), I64(11500000),                              \
    /* 240 external count */ I32(1),                                                             \
    /* 244 ignored text */ 0,                                                                    \
    /* 245 guid */ KV_HASH(I32, 0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10),                \
    /* 261 type */ I32(3),                                                                       \
    /* 265 path */ 'L', 'i', 'b', 'r', 'a', 'r', 'y', '/', 'e', 'x', 't', 'r', 'a', '.', 'a', 's', 's', 'e', 't', 0, \
    /* 285 user information */ 0
// Object data at 4096; object 1 ends exactly at the limit.
inline constexpr uint32_t kFormat17DataOffset = 4096;
inline constexpr uint32_t kFormat17DataLimit = 4096 + 28;

// ---- format 16: stripped flag in the type record, 23-byte objects with script index ----
#define KV_FORMAT16(I16, I32, I64)                                                              \
    /*   0 */ KV_ENGINE_VERSION, /* 11 */ I32(19), /* 15 has type trees */ 1,                    \
    /*  16 type count */ I32(1),                                                                 \
    /*  20 type 0: id 114, stripped 0 */ I32(114), 0,                                            \
    /*  25 script id hash */ KV_HASH(I32, 0xC1, 0xC2, 0xC3, 0xC4),                               \
    /*  41 type hash */ KV_HASH(I32, 0xD1, 0xD2, 0xD3, 0xD4),                                    \
    /*  57 blob */ I32(1), I32(0),                                                               \
    /*  65 root */ KV_NODE(I16, I32, 1, 0, 0, KV_COMMON_MONOBEHAVIOUR, KV_COMMON_BASE, -1, 0, 0), \
    /*  89 object count */ I32(2),                                                               \
    /*  93 pad */ 0, 0, 0,                                                                       \
    /*  96 object 0 */ I64(1), I32(0), I32(8), I32(0), I16(0), 0,                                \
    /* 119 pad */ 0,                                                                             \
    /* 120 object 1 */ I64(2), I32(8), I32(8), I32(0), I16(1), 0,                                \
    /* 143 script type count */ I32(2),                                                          \
    /* 147 file index, pad */ I32(0), 0,                                                         \
    /* 152 local id */ I64(100),                                                                 \
    /* 160 file index, local id */ I32(0), I64(200),                                             \
    /* 172 external count */ I32(0),                                                             \
    /* 176 user information */ 0

// ---- format 15: 25-byte objects with class id, script index and stripped flag, no type trees ----
#define KV_FORMAT15(I16, I32, I64)                                                              \
    /*   0 */ KV_ENGINE_VERSION, /* 11 */ I32(19), /* 15 has type trees */ 0,                    \
    /*  16 type count */ I32(1),                                                                 \
    /*  20 type 0: id 1 */ I32(1),                                                               \
    /*  24 type hash */ KV_HASH(I32, 1, 2, 3, 4),                                                \
    /*  40 object count */ I32(2),                                                               \
    /*  44 object 0 */ I64(1), I32(0), I32(4), I32(1), I16(1), I16(-1), 0,                       \
    /*  69 pad */ 0, 0, 0,                                                                       \
    /*  72 object 1 */ I64(2), I32(4), I32(4), I32(1), I16(1), I16(-1), 0,                       \
    /*  97 script type count */ I32(0),                                                          \
    /* 101 external count */ I32(1),                                                             \
    /* 105 ignored text */ 0,                                                                    \
    /* 106 guid */ KV_HASH(I32, 9, 8, 7, 6),                                                     \
    /* 122 type */ I32(0),                                                                       \
    /* 126 path */ 'a', '.', 'a', 's', 's', 'e', 't', 's', 0,                                    \
    /* 135 user information */ 0
// Where object 1's script type index and stripped flag lie.
inline constexpr size_t kFormat15SecondScriptIndexAt = 94;
inline constexpr size_t kFormat15SecondStrippedAt = 96;

// ---- format 14: 64-bit local ids aligned, 24-byte objects, 64-bit script local ids ----
#define KV_FORMAT14(I16, I32, I64)                                                              \
    /*   0 */ KV_ENGINE_VERSION, /* 11 */ I32(19), /* 15 has type trees */ 1,                    \
    /*  16 type count */ I32(1),                                                                 \
    /*  20 type 0: id 1 */ I32(1),                                                               \
    /*  24 type hash */ KV_HASH(I32, 5, 6, 7, 8),                                                \
    /*  40 blob */ I32(1), I32(2),                                                               \
    /*  48 root */ KV_NODE(I16, I32, 1, 0, 0, KV_COMMON_GAMEOBJECT, 0, -1, 0, 0),               \
    /*  72 strings */ 'a', 0,                                                                    \
    /*  74 object count */ I32(2),                                                               \
    /*  78 pad */ 0, 0,                                                                          \
    /*  80 object 0 */ I64(-2), I32(0), I32(4), I32(1), I16(1), I16(-1),                         \
    /* 104 object 1: type key 7 names no type */ I64(0x100000000LL), I32(4), I32(4), I32(7), I16(1), I16(-1), \
    /* 128 script type count */ I32(1),                                                          \
    /* 132 file index, local id */ I32(0), I64(-7),                                              \
    /* 144 external count */ I32(0),                                                             \
    /* 148 user information */ 0

// ---- format 13: has-type-trees byte and hashes, a negative script id, 32-bit script ids ----
#define KV_FORMAT13(I16, I32, I64)                                                              \
    /*   0 */ KV_ENGINE_VERSION, /* 11 */ I32(19), /* 15 has type trees */ 0,                    \
    /*  16 type count */ I32(2),                                                                 \
    /*  20 type 0: id 1, type hash */ I32(1), KV_HASH(I32, 1, 1, 1, 1),                          \
    /*  40 type 1: id -3 */ I32(-3),                                                             \
    /*  44 script id hash */ KV_HASH(I32, 0xE1, 0xE2, 0xE3, 0xE4),                               \
    /*  60 type hash */ KV_HASH(I32, 0xF1, 0xF2, 0xF3, 0xF4),                                    \
    /*  76 skipped */ I32(0),                                                                    \
    /*  80 object count */ I32(2),                                                               \
    /*  84 object 0 */ I32(1), I32(0), I32(4), I32(1), I16(1), I16(-1),                          \
    /* 104 object 1: key -3, class 114 */ I32(2), I32(4), I32(8), I32(-3), I16(114), I16(0),      \
    /* 124 script type count */ I32(1),                                                          \
    /* 128 file index, local id */ I32(1), I32(42),                                              \
    /* 136 external count */ I32(0),                                                             \
    /* 140 user information */ 0

// ---- format 11: legacy type tree, script types with 32-bit local ids ----
#define KV_FORMAT11(I16, I32, I64)                                                              \
    /*   0 */ KV_ENGINE_VERSION, /* 11 */ I32(19),                                               \
    /*  15 type count */ I32(1),                                                                 \
    /*  19 type 0: id 1 */ I32(1),                                                               \
    /*  23 root: names */ KV_GAMEOBJECT, KV_BASE,                                                \
    /*  39 size, index, is array, version, meta flags, children */ I32(-1), I32(0), I32(0), I32(5), I32(0x8000), I32(1), \
    /*  63 child: names */ 'S', 'I', 'n', 't', '3', '2', 0, 'm', '_', 'L', 'a', 'y', 'e', 'r', 0, \
    /*  78 */ I32(4), I32(1), I32(0), I32(1), I32(0), I32(0),                                    \
    /* 102 skipped */ I32(0),                                                                    \
    /* 106 object count */ I32(1),                                                               \
    /* 110 object 0 */ I32(-5), I32(8), I32(4), I32(1), I16(1), I16(-1),                         \
    /* 130 script type count */ I32(1),                                                          \
    /* 134 file index, local id */ I32(1), I32(-3),                                              \
    /* 142 external count */ I32(0),                                                             \
    /* 146 user information */ 0

// ---- format 10: blob type tree; a script component whose script is found in its data ----
#define KV_FORMAT10(I16, I32, I64)                                                              \
    /*   0 */ KV_ENGINE_VERSION, /* 11 */ I32(19),                                               \
    /*  15 type count */ I32(1),                                                                 \
    /*  19 type 0: id 114 */ I32(114),                                                           \
    /*  23 blob */ I32(4), I32(0),                                                               \
    /*  31 root */ KV_NODE(I16, I32, 1, 0, 0, KV_COMMON_MONOBEHAVIOUR, KV_COMMON_BASE, -1, 0, 0), \
    /*  55 */ KV_NODE(I16, I32, 1, 1, 0, KV_COMMON_PPTR_GAMEOBJECT, KV_COMMON_M_GAMEOBJECT, 8, 1, 0), \
    /*  79 aligned after */ KV_NODE(I16, I32, 1, 1, 0, KV_COMMON_BOOL, KV_COMMON_M_ENABLED, 1, 2, 0x4000), \
    /* 103 */ KV_NODE(I16, I32, 1, 1, 0, KV_COMMON_PPTR_MONOSCRIPT, KV_COMMON_M_SCRIPT, 8, 3, 0), \
    /* 127 skipped */ I32(0),                                                                    \
    /* 131 object count */ I32(2),                                                               \
    /* 135 object 0 */ I32(1), I32(0), I32(20), I32(114), I16(114), I16(0),                      \
    /* 155 object 1 */ I32(2), I32(20), I32(20), I32(114), I16(114), I16(0),                     \
    /* 175 external count */ I32(0),                                                             \
    /* 179 user information */ 0
inline constexpr uint32_t kFormat10DataOffset = 256;
inline constexpr uint32_t kFormat10DataLimit = 256 + 40;
// m_Script lies 12 bytes into each object: 8 + 1, aligned to 4.
inline constexpr size_t kFormat10ScriptOffset = 12;
inline constexpr size_t kFormat10FirstChildSizeAt = 55 + 12;
inline constexpr size_t kFormat10ScriptNameAt = 103 + 8;

// ---- format 9: legacy tree, target platform, external records with their ignored text ----
#define KV_FORMAT9(I16, I32, I64)                                                               \
    /*   0 */ KV_ENGINE_VERSION, /* 11 */ I32(5),                                                \
    /*  15 type count */ I32(1),                                                                 \
    /*  19 type 0: id 4 */ I32(4),                                                               \
    /*  23 root */ 'T', 'r', 'a', 'n', 's', 'f', 'o', 'r', 'm', 0, KV_BASE,                      \
    /*  38 */ I32(40), I32(0), I32(0), I32(1), I32(0), I32(0),                                   \
    /*  62 skipped */ I32(0),                                                                    \
    /*  66 object count */ I32(1),                                                               \
    /*  70 object 0 */ I32(3), I32(0), I32(40), I32(4), I16(4), I16(0),                          \
    /*  90 external count */ I32(1),                                                             \
    /*  94 ignored text */ 'x', 0,                                                               \
    /*  96 guid */ KV_HASH(I32, 0xAABBCCDD, 0x11223344, 0x55667788, 0x99000000),                \
    /* 112 type */ I32(2),                                                                       \
    /* 116 path */ 's', 'h', 'a', 'r', 'e', 'd', 'a', 's', 's', 'e', 't', 's', '0', '.', 'a', 's', 's', 'e', 't', 's', 0, \
    /* 137 user information */ 'k', 'a', 'v', 'r', 'i', 0

// ---- format 7: engine version but no target platform ----
#define KV_FORMAT7(I16, I32, I64)                                                               \
    /*   0 */ KV_ENGINE_VERSION,                                                                 \
    /*  11 type count */ I32(1),                                                                 \
    /*  15 type 0: id 1 */ I32(1),                                                               \
    /*  19 root */ KV_GAMEOBJECT, KV_BASE,                                                       \
    /*  35 */ I32(-1), I32(0), I32(0), I32(1), I32(0), I32(0),                                   \
    /*  59 skipped */ I32(0),                                                                    \
    /*  63 object count */ I32(1),                                                               \
    /*  67 object 0 */ I32(1), I32(0), I32(4), I32(1), I16(1), I16(0),                           \
    /*  87 external count */ I32(0),                                                             \
    /*  91 user information */ 0

// ---- format 5: no engine version, external records of guid, type and path ----
#define KV_FORMAT5(I16, I32, I64)                                                               \
    /*   0 type count */ I32(1),                                                                 \
    /*   4 type 0: id 1 */ I32(1),                                                               \
    /*   8 root */ KV_GAMEOBJECT, KV_BASE,                                                       \
    /*  24 */ I32(-1), I32(0), I32(0), I32(1), I32(0), I32(0),                                   \
    /*  48 object count */ I32(1),                                                               \
    /*  52 object 0 */ I32(1), I32(0), I32(8), I32(1), I16(1), I16(0),                           \
    /*  72 external count */ I32(1),                                                             \
    /*  76 guid */ KV_HASH(I32, 1, 2, 3, 4),                                                     \
    /*  92 type */ I32(0),                                                                       \
    /*  96 path */ 'r', 'e', 's', 'o', 'u', 'r', 'c', 'e', 's', '.', 'a', 's', 's', 'e', 't', 's', 0, \
    /* 113 user information */ 0

// ---- format 3: legacy nodes without index and meta flags; externals are a path only ----
#define KV_FORMAT3(I16, I32, I64)                                                               \
    /*   0 type count */ I32(1),                                                                 \
    /*   4 type 0: id 1 */ I32(1),                                                               \
    /*   8 root */ KV_GAMEOBJECT, KV_BASE,                                                       \
    /*  24 size, is array, version, children */ I32(-1), I32(0), I32(1), I32(1),                 \
    /*  40 child */ 'U', 'I', 'n', 't', '3', '2', 0, 'm', '_', 'F', 'l', 'a', 'g', 's', 0,       \
    /*  55 */ I32(4), I32(0), I32(1), I32(0),                                                    \
    /*  71 object count */ I32(1),                                                               \
    /*  75 object 0 */ I32(9), I32(0), I32(4), I32(1), I16(1), I16(0),                           \
    /*  95 external count */ I32(1),                                                             \
    /*  99 path */ 'l', 'e', 'v', 'e', 'l', '1', 0

// ---- format 2: legacy nodes with a skipped value after the size ----
#define KV_FORMAT2(I16, I32, I64)                                                               \
    /*   0 type count */ I32(1),                                                                 \
    /*   4 type 0: id 1 */ I32(1),                                                               \
    /*   8 root */ KV_GAMEOBJECT, KV_BASE,                                                       \
    /*  24 size, skipped, index, is array, version, meta, children */ I32(-1), I32(77), I32(0), I32(0), I32(3), I32(0), I32(0), \
    /*  52 object count */ I32(0),                                                               \
    /*  56 external count */ I32(0)

struct MetadataFixture
{
    const char* name;
    uint32_t formatVersion;
    bool bigEndian;
    const uint8_t* bytes;
    size_t size;
    uint32_t dataOffset;
    uint32_t dataLimit;
};

#define KV_DEFINE_FIXTURE_PAIR(NAME, MACRO)                                      \
    inline constexpr uint8_t k##NAME##Little[] = {MACRO(KV_LE16, KV_LE32, KV_LE64)}; \
    inline constexpr uint8_t k##NAME##Big[] = {MACRO(KV_BE16, KV_BE32, KV_BE64)};

KV_DEFINE_FIXTURE_PAIR(Format17, KV_FORMAT17)
KV_DEFINE_FIXTURE_PAIR(Format16, KV_FORMAT16)
KV_DEFINE_FIXTURE_PAIR(Format15, KV_FORMAT15)
KV_DEFINE_FIXTURE_PAIR(Format14, KV_FORMAT14)
KV_DEFINE_FIXTURE_PAIR(Format13, KV_FORMAT13)
KV_DEFINE_FIXTURE_PAIR(Format11, KV_FORMAT11)
KV_DEFINE_FIXTURE_PAIR(Format10, KV_FORMAT10)
KV_DEFINE_FIXTURE_PAIR(Format9, KV_FORMAT9)
KV_DEFINE_FIXTURE_PAIR(Format7, KV_FORMAT7)
KV_DEFINE_FIXTURE_PAIR(Format5, KV_FORMAT5)
KV_DEFINE_FIXTURE_PAIR(Format3, KV_FORMAT3)
KV_DEFINE_FIXTURE_PAIR(Format2, KV_FORMAT2)

static_assert(sizeof(kFormat17Little) == 286 && sizeof(kFormat16Little) == 177 && sizeof(kFormat15Little) == 136, "fixture sizes as counted");
static_assert(sizeof(kFormat14Little) == 149 && sizeof(kFormat13Little) == 141 && sizeof(kFormat11Little) == 147, "fixture sizes as counted");
static_assert(sizeof(kFormat10Little) == 180 && sizeof(kFormat9Little) == 143 && sizeof(kFormat7Little) == 92, "fixture sizes as counted");
static_assert(sizeof(kFormat5Little) == 114 && sizeof(kFormat3Little) == 106 && sizeof(kFormat2Little) == 60, "fixture sizes as counted");

#define KV_FIXTURE_PAIR(NAME, VERSION, OFFSET, LIMIT)                                      \
    MetadataFixture{#NAME " little", VERSION, false, k##NAME##Little, sizeof(k##NAME##Little), OFFSET, LIMIT}, \
    MetadataFixture{#NAME " big", VERSION, true, k##NAME##Big, sizeof(k##NAME##Big), OFFSET, LIMIT}

// Every fixture in both byte orders; objects lie inside [dataOffset, dataLimit).
inline constexpr MetadataFixture kMetadataFixtures[] = {
    KV_FIXTURE_PAIR(Format17, 17, kFormat17DataOffset, kFormat17DataLimit),
    KV_FIXTURE_PAIR(Format16, 16, 0, 16),
    KV_FIXTURE_PAIR(Format15, 15, 0, 8),
    KV_FIXTURE_PAIR(Format14, 14, 0, 8),
    KV_FIXTURE_PAIR(Format13, 13, 0, 12),
    KV_FIXTURE_PAIR(Format11, 11, 0, 12),
    KV_FIXTURE_PAIR(Format10, 10, kFormat10DataOffset, kFormat10DataLimit),
    KV_FIXTURE_PAIR(Format9, 9, 0, 40),
    KV_FIXTURE_PAIR(Format7, 7, 0, 4),
    KV_FIXTURE_PAIR(Format5, 5, 0, 8),
    KV_FIXTURE_PAIR(Format3, 3, 0, 4),
    KV_FIXTURE_PAIR(Format2, 2, 0, 0),
};
