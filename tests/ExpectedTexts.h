#pragma once

// What a user reads on the data pages, written out letter for letter: the 26 texts of
// the two element records and the labels, units and captions of the five pages in the
// order each page holds its children, with the place of each. The tests hold the
// records, the dispatch, the view tree and the shot tool's dump against these tables
// rather than against the program's own literals, so that one changed character
// anywhere fails a test.

#include "elements/ElementRecord.h"
#include "elements/RecordField.h"

#include <array>
#include <optional>
#include <span>

namespace expected {

// One record field's text for each element, with the record's member that holds it.
struct RecordText {
    RecordField field;
    const char* ElementRecord::*member;
    const char* name;
    const char* hydrogen;
    const char* helium;

    const char* For(int ordinal) const { return ordinal == 1 ? hydrogen : helium; }
};

// In record order: the order in which a selection writes them. Hydrogen's elementary
// group is the one text of our own choosing; all the others are fixed element data.
inline constexpr std::array<RecordText, kRecordFieldCount> kRecordTexts = {{
    {RecordField::symbol, &ElementRecord::symbol, "symbol", "H", "He"},
    {RecordField::number, &ElementRecord::number, "number", "1", "2"},
    {RecordField::name, &ElementRecord::name, "name", "Hydrogen", "Helium"},
    {RecordField::latinName, &ElementRecord::latinName, "latinName", "Hydrogenium", "Helium"},
    {RecordField::description, &ElementRecord::description, "description",
     "Hydrogen is the lightest of all elements, it's the most abundant element in our universe, "
     "making up about 90% of the mass. In form of H2O it's the base of all life. \nThe name is "
     "derived from Greek \"hydro\" and \"genes\" that means \"water\" \"generator\".",
     "Helium is one of the so-called noble gases. \nHelium gas is unreactive, colourless, and "
     "odourless. Elemental helium is a monoatomic gas. Helium is the second most abundant element "
     "in the universe after hydrogen. Helium is used in lighter than air balloons and while "
     "heavier than hydrogen, is far safer since \nhelium does not burn. \nHelium is also good for "
     "making your voice squeaky after taking a gulp \nfrom a balloon. :-)"},
    {RecordField::elementaryGroup, &ElementRecord::elementaryGroup, "elementaryGroup", "Nonmetals",
     "Noble Gases"},
    {RecordField::isotopeMass, &ElementRecord::isotopeMass, "isotopeMass", "1.0079", "4.0026"},
    {RecordField::acidBaseProperty, &ElementRecord::acidBaseProperty, "acidBaseProperty",
     "weak amphoteric", "N/A"},
    {RecordField::thermalConductivity, &ElementRecord::thermalConductivity, "thermalConductivity",
     "0.001815", "0.00152"},
    {RecordField::standardState, &ElementRecord::standardState, "standardState", "gas", "gas"},
    {RecordField::surfaceColor, &ElementRecord::surfaceColor, "surfaceColor", "N/A", "N/A"},
    {RecordField::normalDensity, &ElementRecord::normalDensity, "normalDensity", "0.0899",
     "0,1787"},
    {RecordField::oxidationStates, &ElementRecord::oxidationStates, "oxidationStates", "1", "N/A"},
    {RecordField::boilingPoint, &ElementRecord::boilingPoint, "boilingPoint", "20.26", "4.2150"},
    {RecordField::meltingPoint, &ElementRecord::meltingPoint, "meltingPoint", "14.01", "0.95"},
    {RecordField::heatOfVaporization, &ElementRecord::heatOfVaporization, "heatOfVaporization",
     "0.4494", "0.0845"},
    {RecordField::heatOfFusion, &ElementRecord::heatOfFusion, "heatOfFusion", "0.058", "N/A"},
    {RecordField::specificHeatCapacity, &ElementRecord::specificHeatCapacity,
     "specificHeatCapacity", "14.304", "5.193"},
    {RecordField::electronConfiguration, &ElementRecord::electronConfiguration,
     "electronConfiguration", "1s(1)", "1s(2)"},
    {RecordField::crystalStructure, &ElementRecord::crystalStructure, "crystalStructure", "hcp",
     "hcp"},
    {RecordField::electronegativity, &ElementRecord::electronegativity, "electronegativity", "2.2",
     "N/A"},
    {RecordField::electricalConductivity, &ElementRecord::electricalConductivity,
     "electricalConductivity", "N/A", "N/A"},
    {RecordField::firstIonizationEnergy, &ElementRecord::firstIonizationEnergy,
     "firstIonizationEnergy", "13.598", "24.587"},
    {RecordField::atomicVolume, &ElementRecord::atomicVolume, "atomicVolume", "9.2", "N/A"},
    {RecordField::atomicRadius, &ElementRecord::atomicRadius, "atomicRadius", "1.53", "0.49"},
    {RecordField::isotopes, &ElementRecord::isotopes, "isotopes",
     "nominal mass |accurate mass |natural abundance |\n1H \t\t   1.00782504 \t   99.985% \n2H "
     "\t\t   2.01410178 \t   0.015%",
     "nominal mass |accurate mass |natural abundance |\n \t\t \t\t more data next time \n "},
}};

inline const RecordText& TextOf(RecordField field) {
    return kRecordTexts[static_cast<std::size_t>(field)];
}

enum class ChildKind {
    Field,   // a labelled text control
    Unit,    // a string view with the unit of the field before it
    Caption, // a string view over a text area, or a note
    Area,    // a scroll view around a text view
};

// Where a child stands in its page, as (left, top, right, bottom); for a text area, the
// place of its text view, around which the scroll view is built.
struct Frame {
    float left, top, right, bottom;
    bool operator==(const Frame&) const = default;
};

// One direct child of a data page.
struct PageChild {
    ChildKind kind;
    const char* text;                // a field's label, a unit's or caption's text
    std::optional<RecordField> fill; // the record field a selection writes into it
    Frame frame;
    const char* initial = ""; // what a field or area shows before any selection
};

struct Page {
    const char* title;
    std::span<const PageChild> children;
};

namespace pages {
using enum RecordField;
constexpr ChildKind F = ChildKind::Field;
constexpr ChildKind U = ChildKind::Unit;
constexpr ChildKind C = ChildKind::Caption;
constexpr ChildKind A = ChildKind::Area;
constexpr std::nullopt_t kNone = std::nullopt;

inline constexpr PageChild kGeneral[] = {
    {F, "symbol:", symbol, {0, 2, 96, 21}},
    {F, "number:", number, {101, 2, 197, 21}},
    {F, "name:", name, {0, 27, 197, 46}, "trivial name"},
    {F, "latin name:", latinName, {0, 51, 197, 70}, "scientific name"},
    {F, "elementary group:", elementaryGroup, {0, 76, 197, 95}},
    {F, "group number:", kNone, {0, 100, 197, 119}},
    {C, "additional information:", kNone, {350, 2, 524, 17}},
    {A, nullptr, description, {350, 25, 735, 115}},
};

inline constexpr PageChild kPhysical[] = {
    {F, "most stable isotope mass: ", isotopeMass, {0, 2, 208, 21}},
    {U, "units*", kNone, {208, 3, 293, 21}},
    {F, "acid-base property:", acidBaseProperty, {380, 2, 623, 21}},
    {F, "thermal conductivity:", thermalConductivity, {380, 36, 564, 55}},
    {U, "W/cm*K  (at 300K)", kNone, {564, 36, 678, 55}},
    {F, "standard state (300K):", standardState, {2, 41, 209, 60}},
    {F, "surface color:", surfaceColor, {2, 68, 209, 87}},
    {F, "normal density (300K) :", normalDensity, {2, 95, 209, 114}},
    {U, "g/cm\u00b3", kNone, {209, 95, 259, 114}},
    {C, "* = IUPAC unit : 1/12 of the 12C Atom Mass", kNone, {380, 95, 700, 114}},
};

inline constexpr PageChild kThermodynamical[] = {
    {F, "possible oxidation states:", oxidationStates, {480, 2, 748, 21}},
    {F, "melting point:", meltingPoint, {0, 2, 140, 21}},
    {U, "K", kNone, {140, 2, 156, 21}},
    {F, "boiling point:", boilingPoint, {0, 29, 140, 48}},
    {U, "K", kNone, {140, 29, 156, 48}},
    {F, "heat of vaporization:", heatOfVaporization, {230, 2, 388, 21}},
    {U, "KJ/mol", kNone, {388, 2, 433, 21}},
    {F, "heat of fusion:", heatOfFusion, {230, 29, 388, 48}},
    {U, "KJ/mol", kNone, {388, 29, 433, 48}},
    {F, "specific heat capacity:", specificHeatCapacity, {191, 56, 388, 75}},
    {U, "J/g*K   (at 300K)", kNone, {388, 56, 478, 75}},
};

inline constexpr PageChild kElectronic[] = {
    {F, "electron configuration:", electronConfiguration, {0, 2, 241, 21}},
    {F, "crystal structure:", crystalStructure, {274, 2, 450, 21}},
    {F, "electronegativity (EN):", electronegativity, {0, 41, 220, 60}},
    {F, "electrical conductivity:", electricalConductivity, {3, 80, 220, 99}},
    {U, "10^6/\u03a9*cm", kNone, {220, 80, 302, 99}},
    {F, "first ionization energy:", firstIonizationEnergy, {480, 2, 676, 21}},
    {C, "other levels (in V):", kNone, {480, 31, 578, 51}},
    {U, "V", kNone, {676, 2, 697, 21}},
    {A, nullptr, kNone, {590, 31, 690, 111}},
};

inline constexpr PageChild kNuclear[] = {
    {F, "atomic volume:", atomicVolume, {0, 2, 180, 21}},
    {U, "cm\u00b3/mol", kNone, {180, 3, 239, 21}},
    {F, "atomic radius:", atomicRadius, {0, 42, 180, 61}},
    {U, "\u00c5 (Angstom)", kNone, {180, 42, 246, 61}},
    {C, "known stable isotopes (naturally occuring):", kNone, {480, 2, 755, 17}},
    {F, "covalent radius:", kNone, {0, 82, 178, 101}},
    {U, "\u00c5", kNone, {180, 82, 214, 101}},
    {A, nullptr, isotopes, {475, 25, 750, 115}},
};
} // namespace pages

// In page index order: the order of the tabs.
inline constexpr std::array<Page, 5> kPages = {{
    {"General", pages::kGeneral},
    {"Physical", pages::kPhysical},
    {"Thermodynamical", pages::kThermodynamical},
    {"Electronic", pages::kElectronic},
    {"Nuclear", pages::kNuclear},
}};

} // namespace expected
