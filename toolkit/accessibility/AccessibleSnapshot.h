#pragma once

#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/app/BMessenger.h"

#include <string>
#include <utility>
#include <vector>

// One object of a window's accessible tree, as it was when the window last drew.
struct AccessibleNode {
    // Which view (or, for the first node, which window) it describes: the address,
    // used only as a name that stays the same from one snapshot to the next.
    uint64 view = 0;
    int32 item = -1;   // the part of that view, -1 for the view itself
    int32 parent = -1; // index into the snapshot's nodes; -1 for the window
    std::vector<int32> children;
    AccessibleRole role = AccessibleRole::Panel;
    std::string name;
    std::string description;
    uint32 states = 0;
    bool hasText = false;
    AccessibleText text;
    std::vector<std::string> actions;
    // What of it shows, in screen coordinates, inclusive as every BRect; where nothing
    // does, where it would be.
    BRect extents;
    // Other nodes of the snapshot (indices) and how this one stands to them.
    std::vector<std::pair<AccessibleRelation, int32>> relations;
};

// The accessible tree of one window. Immutable once handed over, so that another
// thread can read it without the window's lock. nodes[0] is the window.
struct AccessibleSnapshot {
    uint64 window = 0;       // the window's address, as a name
    BMessenger messenger;    // where actions on this tree go
    std::string application; // the program's name, as its users know it
    std::vector<AccessibleNode> nodes;
};
