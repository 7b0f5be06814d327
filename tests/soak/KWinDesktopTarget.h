#pragma once

#include "tests/soak/DesktopTarget.h"
#include "tests/wayland/KWinCompositor.h"

#include <cstdint>
#include <map>
#include <utility>

// The program on a KWin of its own on its virtual backend, driven through KWin's fake
// input: pointer moves and buttons, and keys by their codes on the "us" layout, which is
// KWin's own when nothing is configured.
class KWinDesktopTarget : public DesktopTarget {
public:
    KWinDesktopTarget();
    ~KWinDesktopTarget() override { Stop(); }

    std::string Missing() const override;
    void Stop() override;
    bool MovePointer(int x, int y) override;
    bool Button(int button, bool press) override;
    bool Key(const std::string& name) override;
    bool Screenshot(RgbImage* image, std::string* error) override;
    bool OfferClipboard(const std::string& text, std::string* error) override;
    std::optional<std::string> ReadClipboard() override;
    bool FocusAway(int ms, std::string* error) override;
    bool FocusProgram() override { return true; }
    // KWin draws a title bar above the window.
    bool HasTitleBar() const override { return true; }
    bool TypesBeyondTheLayout() const override { return false; }

protected:
    bool TypePiece(const std::string& text) override;
    bool StartServers(const std::string& dir, std::vector<std::string>* settings,
                      std::string* error) override;

private:
    // A key of the layout, with Shift held or not, by its evdev code.
    struct LayoutKey {
        uint32_t code = 0;
        bool shifted = false;
    };
    // Presses and lets go of `key`, with the modifiers' codes held around it.
    bool Stroke(LayoutKey key, const std::vector<uint32_t>& held);

    std::string fDir;
    KWinCompositor fKWin;
    std::map<uint32_t, LayoutKey> fKeys; // by keysym
};
