#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class BTextView;

// Reads bytes as a list of editing operations on a text view (set, insert, delete,
// select, typed keys, byte limits, wrapping, editability) and performs them on a fresh
// view, checking after each that the text is well-formed UTF-8 without NUL bytes and
// that the selection lies inside it on character boundaries. The fuzzer and its replay
// test share it.
class TextEditScript {
public:
    // Empty when every check held, else what broke and after which operation.
    static std::string Run(const uint8_t* data, size_t size);

    // The same checks on any view.
    static std::string Check(const BTextView& view);
};
