#pragma once

#include <array>
#include <cstddef>

// The 26 texts of an element record, in record order: the order in which a
// selection writes them into the data pages.
enum class RecordField {
    symbol,
    number,
    name,
    latinName,
    description,
    elementaryGroup,
    isotopeMass,
    acidBaseProperty,
    thermalConductivity,
    standardState,
    surfaceColor,
    normalDensity,
    oxidationStates,
    boilingPoint,
    meltingPoint,
    heatOfVaporization,
    heatOfFusion,
    specificHeatCapacity,
    electronConfiguration,
    crystalStructure,
    electronegativity,
    electricalConductivity,
    firstIonizationEnergy,
    atomicVolume,
    atomicRadius,
    isotopes,
};

constexpr std::size_t kRecordFieldCount = 26;

// Page indices, in the order of the tabs.
enum PageIndex : int {
    kPageGeneral = 0,
    kPagePhysical = 1,
    kPageThermodynamical = 2,
    kPageElectronic = 3,
    kPageNuclear = 4,
};

enum class TargetKind {
    DataField, // a labelled text control, written with its SetText
    TextArea,  // the text view of a scrolling area, written with no run array
};

enum class TextArea {
    None,
    Description, // General page, under "additional information:"
    Isotopes,    // Nuclear page, under "known stable isotopes (naturally occuring):"
};

// Where a record field is shown: its page, and either the exact label of its data
// field or the text area it fills.
struct RecordFieldTarget {
    RecordField field;
    const char* fieldName; // the record field's own name, e.g. "latinName"
    int pageIndex;
    TargetKind kind;
    const char* label; // the data field's label; null for a text area
    TextArea area;
};

// Every record field's target, in record order.
extern const std::array<RecordFieldTarget, kRecordFieldCount> kRecordFieldTargets;

const RecordFieldTarget& TargetOf(RecordField field);
