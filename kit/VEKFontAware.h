#pragma once

class BTextControl;

// Fits a text control to its own font and label once its frame and divider are set:
// widens the divider to the label, keeps at least 40 pixels right of the divider,
// makes the control as tall as the font, centres the entry field vertically (2 pixels
// higher) and narrows it by 5. Every call applies the entry field's move and narrowing
// again, so it is meant to run once per control.
void VEKFontAware_BTextControl(BTextControl* control);
