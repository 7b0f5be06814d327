#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-size integer names, status codes and four-character constants shared by every
// layer of the toolkit.

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using status_t = int32;
using bigtime_t = int64;
using type_code = uint32;

// Builds a four-character code, first character in the most significant byte:
// FourCC("bx01") == 0x62783031.
constexpr uint32 FourCC(const char (&s)[5]) {
    return (uint32(uint8(s[0])) << 24) | (uint32(uint8(s[1])) << 16) | (uint32(uint8(s[2])) << 8) |
           uint32(uint8(s[3]));
}

// Status codes. Errors are negative; B_OK is zero.
enum : status_t {
    B_OK = 0,
    B_NO_ERROR = 0,
    B_ERROR = -1,
    B_NO_MEMORY = -0x7fffffff - 1,
    B_BAD_VALUE = B_NO_MEMORY + 5,
    B_NO_INIT = B_NO_MEMORY + 6,
    B_TIMED_OUT = B_NO_MEMORY + 9,
    B_INTERRUPTED = B_NO_MEMORY + 10,
    B_WOULD_BLOCK = B_NO_MEMORY + 11,
    B_BAD_INDEX = B_NO_MEMORY + 12,
    B_NAME_NOT_FOUND = B_NO_MEMORY + 13,
    B_BUSY = B_NO_MEMORY + 14,
    B_BAD_TYPE = B_NO_MEMORY + 15,
    B_MISMATCHED_VALUES = B_NO_MEMORY + 16,
    B_BAD_THREAD_ID = B_NO_MEMORY + 0x1000,
    B_BAD_THREAD_STATE = B_NO_MEMORY + 0x1001,
    B_BAD_PORT_ID = B_NO_MEMORY + 0x1002,
    B_BAD_SEM_ID = B_NO_MEMORY + 0x1003,
    B_BAD_HANDLER = B_NO_MEMORY + 0x2000,
    B_DUPLICATE_REPLY = B_NO_MEMORY + 0x2001,
    B_MESSAGE_TO_SELF = B_NO_MEMORY + 0x2002,
    B_ENTRY_NOT_FOUND = B_NO_MEMORY + 0x6003,
};

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Field type codes of a BMessage.
enum : type_code {
    B_ANY_TYPE = FourCC("ANYT"),
    B_BOOL_TYPE = FourCC("BOOL"),
    B_INT8_TYPE = FourCC("BYTE"),
    B_INT16_TYPE = FourCC("SHRT"),
    B_INT32_TYPE = FourCC("LONG"),
    B_INT64_TYPE = FourCC("LLNG"),
    B_FLOAT_TYPE = FourCC("FLOT"),
    B_DOUBLE_TYPE = FourCC("DBLE"),
    B_POINT_TYPE = FourCC("BPNT"),
    B_RECT_TYPE = FourCC("RECT"),
    B_STRING_TYPE = FourCC("CSTR"),
    B_POINTER_TYPE = FourCC("PNTR"),
    B_MESSAGE_TYPE = FourCC("MSGG"),
    B_RGB_COLOR_TYPE = FourCC("RGBC"),
};
