#pragma once

// What an element is called, by the symbol the table shows on its button: its name in
// English and its atomic number. Elements 110 to 112 carry the systematic names that
// go with their symbols.
struct ElementName {
    const char* symbol;
    const char* name;
    int number;
};

// The element with that symbol (exactly as the table writes it), or null.
const ElementName* FindElementName(const char* symbol);
