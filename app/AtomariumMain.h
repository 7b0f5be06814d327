#pragma once

// The life of the application: creates the Application1 object, runs it until it
// quits, deletes it, and returns the program's exit status (0). The caller has made
// sure that a display is there.
int AtomariumMain();
