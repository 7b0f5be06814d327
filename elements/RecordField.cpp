/*
 * Maps each record field to the place where it is shown. The table is used in two ways:
 * DispatchSelection walks it from front to back to get the writes in record order, and TargetOf
 * indexes it by field. A row's position must therefore equal its enumerator's value.
 */
#include "elements/RecordField.h"

namespace {
using enum RecordField;
constexpr TargetKind F = TargetKind::DataField;
constexpr TargetKind A = TargetKind::TextArea;
// Rows with a label carry this, since they fill no text area.
constexpr TextArea N = TextArea::None;
} // namespace

// Labels must match exactly, spaces included: "most stable isotope mass: " ends in one. The
// description and isotopes rows have a null label, so check kind before using it. The array's size
// is fixed, so a forgotten row would still compile and leave a zeroed one at the end.
const std::array<RecordFieldTarget, kRecordFieldCount> kRecordFieldTargets = {{
    {symbol, "symbol", kPageGeneral, F, "symbol:", N},
    {number, "number", kPageGeneral, F, "number:", N},
    {name, "name", kPageGeneral, F, "name:", N},
    {latinName, "latinName", kPageGeneral, F, "latin name:", N},
    {description, "description", kPageGeneral, A, nullptr, TextArea::Description},
    {elementaryGroup, "elementaryGroup", kPageGeneral, F, "elementary group:", N},
    {isotopeMass, "isotopeMass", kPagePhysical, F, "most stable isotope mass: ", N},
    {acidBaseProperty, "acidBaseProperty", kPagePhysical, F, "acid-base property:", N},
    {thermalConductivity, "thermalConductivity", kPagePhysical, F, "thermal conductivity:", N},
    {standardState, "standardState", kPagePhysical, F, "standard state (300K):", N},
    {surfaceColor, "surfaceColor", kPagePhysical, F, "surface color:", N},
    {normalDensity, "normalDensity", kPagePhysical, F, "normal density (300K) :", N},
    {oxidationStates, "oxidationStates", kPageThermodynamical, F, "possible oxidation states:", N},
    {boilingPoint, "boilingPoint", kPageThermodynamical, F, "boiling point:", N},
    {meltingPoint, "meltingPoint", kPageThermodynamical, F, "melting point:", N},
    {heatOfVaporization, "heatOfVaporization", kPageThermodynamical, F, "heat of vaporization:", N},
    {heatOfFusion, "heatOfFusion", kPageThermodynamical, F, "heat of fusion:", N},
    {specificHeatCapacity, "specificHeatCapacity", kPageThermodynamical, F,
     "specific heat capacity:", N},
    {electronConfiguration, "electronConfiguration", kPageElectronic, F,
     "electron configuration:", N},
    {crystalStructure, "crystalStructure", kPageElectronic, F, "crystal structure:", N},
    {electronegativity, "electronegativity", kPageElectronic, F, "electronegativity (EN):", N},
    {electricalConductivity, "electricalConductivity", kPageElectronic, F,
     "electrical conductivity:", N},
    {firstIonizationEnergy, "firstIonizationEnergy", kPageElectronic, F,
     "first ionization energy:", N},
    {atomicVolume, "atomicVolume", kPageNuclear, F, "atomic volume:", N},
    {atomicRadius, "atomicRadius", kPageNuclear, F, "atomic radius:", N},
    {isotopes, "isotopes", kPageNuclear, A, nullptr, TextArea::Isotopes},
}};

// Plain indexing: latinName reads row 3. A row out of place would send a text to another field's
// target without any error.
const RecordFieldTarget& TargetOf(RecordField field) {
    return kRecordFieldTargets[static_cast<int>(field)];
}
