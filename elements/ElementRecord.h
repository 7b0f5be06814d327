#pragma once

#include "elements/RecordField.h"

// The built-in texts of one element. Every text is a static literal shown exactly as
// stored; a record owns no memory and never changes.
struct ElementRecord {
    const char* symbol;
    const char* number;
    const char* name;
    const char* latinName;
    const char* description;
    const char* elementaryGroup;
    const char* isotopeMass;
    const char* acidBaseProperty;
    const char* thermalConductivity;
    const char* standardState;
    const char* surfaceColor;
    const char* normalDensity;
    const char* oxidationStates;
    const char* boilingPoint;
    const char* meltingPoint;
    const char* heatOfVaporization;
    const char* heatOfFusion;
    const char* specificHeatCapacity;
    const char* electronConfiguration;
    const char* crystalStructure;
    const char* electronegativity;
    const char* electricalConductivity;
    const char* firstIonizationEnergy;
    const char* atomicVolume;
    const char* atomicRadius;
    const char* isotopes;

    // The text of one record field.
    const char* Text(RecordField field) const;
};

// Hydrogen for ordinal 1, helium for ordinal 2, null for every other value.
const ElementRecord* FindElementRecord(int ordinal);
