/*
 * Declares a desktop target that overrides pointer, button, key and typing input as well as the
 * server start, so each of these steps is this class's own code.
 */
#pragma once

#include "tests/soak/DesktopTarget.h"
#include "tests/wayland/SwayCompositor.h"

// The program on a sway of its own on wlroots' headless backend, with sway's virtual
// pointer and wtype's keys.
class SwayDesktopTarget : public DesktopTarget {
public:
    // Stop() runs here, while fSway and fDir still exist; by the time the base destructor ran,
    // both would be gone and the call would no longer reach this override.
    ~SwayDesktopTarget() override { Stop(); }

    std::string Missing() const override;
    void Stop() override;
    bool MovePointer(int x, int y) override;
    bool Button(int button, bool press) override;
    bool Key(const std::string& name) override;
    bool Screenshot(RgbImage* image, std::string* error) override;
    bool OfferClipboard(const std::string& text, std::string* error) override;
    std::optional<std::string> ReadClipboard() override;
    bool FocusAway(int ms, std::string* error) override;
    bool FocusProgram() override;
    bool HasTitleBar() const override { return false; }

protected:
    bool TypePiece(const std::string& text) override;
    bool StartServers(const std::string& dir, std::vector<std::string>* settings,
                      std::string* error) override;

private:
    std::string fDir;
    SwayCompositor fSway;
};
