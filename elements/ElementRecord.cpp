/*
 * Holds the built-in element texts and the two steps that reach them: an ordinal selects a record,
 * and a field selects one text in it. A field's enumerator value indexes a table of pointers to
 * members, so the enum and that table have to agree in order. The records are constants with
 * static storage, so the pointers handed out stay valid for the whole run and nobody frees them.
 */
#include "elements/ElementRecord.h"

namespace {

// Member order equals record order, so a field's index is its member's index.
constexpr const char* ElementRecord::*kMembers[kRecordFieldCount] = {
    &ElementRecord::symbol,
    &ElementRecord::number,
    &ElementRecord::name,
    &ElementRecord::latinName,
    &ElementRecord::description,
    &ElementRecord::elementaryGroup,
    &ElementRecord::isotopeMass,
    &ElementRecord::acidBaseProperty,
    &ElementRecord::thermalConductivity,
    &ElementRecord::standardState,
    &ElementRecord::surfaceColor,
    &ElementRecord::normalDensity,
    &ElementRecord::oxidationStates,
    &ElementRecord::boilingPoint,
    &ElementRecord::meltingPoint,
    &ElementRecord::heatOfVaporization,
    &ElementRecord::heatOfFusion,
    &ElementRecord::specificHeatCapacity,
    &ElementRecord::electronConfiguration,
    &ElementRecord::crystalStructure,
    &ElementRecord::electronegativity,
    &ElementRecord::electricalConductivity,
    &ElementRecord::firstIonizationEnergy,
    &ElementRecord::atomicVolume,
    &ElementRecord::atomicRadius,
    &ElementRecord::isotopes,
};

// Designated initializers must follow the declaration order of the members, so a new member goes
// in at the same place here as in the struct. A member left out would be a null pointer, not an
// empty text. Adjacent literals are joined into one, with the tabs and line breaks inside them
// kept as layout.
constexpr ElementRecord kHydrogen = {
    .symbol = "H",
    .number = "1",
    .name = "Hydrogen",
    .latinName = "Hydrogenium",
    .description =
        "Hydrogen is the lightest of all elements, it's the most abundant element in our "
        "universe, making up about 90% of the mass. In form of H2O it's the base of all life. "
        "\nThe name is derived from Greek \"hydro\" and \"genes\" that means \"water\" "
        "\"generator\".",
    .elementaryGroup = "Nonmetals",
    .isotopeMass = "1.0079",
    .acidBaseProperty = "weak amphoteric",
    .thermalConductivity = "0.001815",
    .standardState = "gas",
    .surfaceColor = "N/A",
    .normalDensity = "0.0899",
    .oxidationStates = "1",
    .boilingPoint = "20.26",
    .meltingPoint = "14.01",
    .heatOfVaporization = "0.4494",
    .heatOfFusion = "0.058",
    .specificHeatCapacity = "14.304",
    .electronConfiguration = "1s(1)",
    .crystalStructure = "hcp",
    .electronegativity = "2.2",
    .electricalConductivity = "N/A",
    .firstIonizationEnergy = "13.598",
    .atomicVolume = "9.2",
    .atomicRadius = "1.53",
    .isotopes = "nominal mass |accurate mass |natural abundance |\n"
                "1H \t\t   1.00782504 \t   99.985% \n"
                "2H \t\t   2.01410178 \t   0.015%",
};

// Figures are strings so that a field can hold "N/A" in place of a number, as oxidationStates does
// here.
constexpr ElementRecord kHelium = {
    .symbol = "He",
    .number = "2",
    .name = "Helium",
    .latinName = "Helium",
    .description =
        "Helium is one of the so-called noble gases. \nHelium gas is unreactive, colourless, "
        "and odourless. Elemental helium is a monoatomic gas. Helium is the second most "
        "abundant element in the universe after hydrogen. Helium is used in lighter than air "
        "balloons and while heavier than hydrogen, is far safer since \nhelium does not burn. "
        "\nHelium is also good for making your voice squeaky after taking a gulp \nfrom a "
        "balloon. :-)",
    .elementaryGroup = "Noble Gases",
    .isotopeMass = "4.0026",
    .acidBaseProperty = "N/A",
    .thermalConductivity = "0.00152",
    .standardState = "gas",
    .surfaceColor = "N/A",
    .normalDensity = "0,1787",
    .oxidationStates = "N/A",
    .boilingPoint = "4.2150",
    .meltingPoint = "0.95",
    .heatOfVaporization = "0.0845",
    .heatOfFusion = "N/A",
    .specificHeatCapacity = "5.193",
    .electronConfiguration = "1s(2)",
    .crystalStructure = "hcp",
    .electronegativity = "N/A",
    .electricalConductivity = "N/A",
    .firstIonizationEnergy = "24.587",
    .atomicVolume = "N/A",
    .atomicRadius = "0.49",
    .isotopes = "nominal mass |accurate mass |natural abundance |\n"
                " \t\t \t\t more data next time \n"
                " ",
};

} // namespace

// Applies the member pointer at the field's index to this record: RecordField::name has index 2,
// which selects the name member and gives "Helium" for the helium record. The index is not
// checked, so the field must be one of the enumerators.
const char* ElementRecord::Text(RecordField field) const {
    return this->*kMembers[static_cast<int>(field)];
}

// Ordinals start at 1, so 0, the ordinal for no element, ends in the default case together with 3
// to 112. Callers must test for null; DispatchSelection turns it into PassOn. A further element
// needs both a record above and a case here.
const ElementRecord* FindElementRecord(int ordinal) {
    switch (ordinal) {
    case 1:
        return &kHydrogen;
    case 2:
        return &kHelium;
    default:
        return nullptr;
    }
}
