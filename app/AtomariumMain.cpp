/*
 * Runs one application object from creation to deletion, reached through be_app.
 */
#include "app/AtomariumMain.h"

#include "app/Application1.h"

int AtomariumMain() {
    new Application1();
    be_app->Run();
    delete be_app;
    return 0;
}
