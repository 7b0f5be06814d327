/*
 * Walks a WAYLAND_DEBUG log once, line by line, and rebuilds from it how a client showed its main
 * window and what the pointer did there. A line goes through a chain of patterns, and the first
 * match updates the result or one of two tables kept by object id: buffer sizes and the surfaces
 * behind viewports. Order matters: a buffer has to be created before its attach, and the main
 * surface has to be known before its requests count.
 */
#include "tests/wayland/ProtocolLog.h"

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

ProtocolLog ProtocolLog::Read(const std::string& text, size_t damageSince) {
    // An arrow in a pattern marks a request the client sent; the pointer patterns have none, being
    // events it received. Ids may follow either @ or #.
    static const std::regex xdgSurface(
        R"(-> xdg_wm_base[@#]\d+\.get_xdg_surface\(new id xdg_surface[@#]\d+, wl_surface[@#](\d+)\))");
    static const std::regex subsurface(
        R"(get_subsurface\(new id wl_subsurface[@#]\d+, wl_surface[@#](\d+), wl_surface[@#](\d+)\))");
    static const std::regex buffer(
        R"(create_buffer\(new id wl_buffer[@#](\d+), \d+, (\d+), (\d+), )");
    // This needs a wl_buffer as the argument, so an attach of no buffer, which hides a surface, is
    // not recorded.
    static const std::regex attach(R"(-> wl_surface[@#](\d+)\.attach\(wl_buffer[@#](\d+))");
    static const std::regex damage(
        R"(-> wl_surface[@#](\d+)\.damage_buffer\((-?\d+), (-?\d+), (\d+), (\d+)\))");
    static const std::regex enter(
        R"( wl_pointer[@#]\d+\.enter\(\d+, wl_surface[@#](\d+), ([-\d.]+), ([-\d.]+)\))");
    static const std::regex motion(R"( wl_pointer[@#]\d+\.motion\(\d+, ([-\d.]+), ([-\d.]+)\))");
    static const std::regex leave(R"( wl_pointer[@#]\d+\.leave\()");
    static const std::regex button(R"( wl_pointer[@#]\d+\.button\()");
    static const std::regex viewport(
        R"(get_viewport\(new id wp_viewport[@#](\d+), wl_surface[@#](\d+)\))");
    static const std::regex destination(
        R"(-> wp_viewport[@#](\d+)\.set_destination\((-?\d+), (-?\d+)\))");
    static const std::regex bufferScale(R"(-> wl_surface[@#](\d+)\.set_buffer_scale\((\d+)\))");
    static const std::regex destroy(R"(-> wl_surface[@#](\d+)\.destroy\(\))");
    static const std::regex commit(R"(-> wl_surface[@#](\d+)\.commit\(\))");
    std::map<std::string, std::string> viewports; // each one's surface
    ProtocolLog log;
    // How the main surface shows its buffers. What is set after an attach applies to that
    // buffer too, at the same commit.
    Attached shown;
    size_t lastCommit = 0;
    const auto applyToAttached = [&] {
        if (!log.mainBuffers.empty() && log.mainBuffers.back().line > lastCommit) {
            Attached& last = log.mainBuffers.back();
            last.bufferScale = shown.bufferScale;
            last.destinationWidth = shown.destinationWidth;
            last.destinationHeight = shown.destinationHeight;
        }
    };
    std::map<std::string, std::pair<int, int>> sizes;
    std::istringstream in(text);
    size_t number = 0;
    for (std::string line; std::getline(in, line); number++) {
        std::smatch m;
        if (std::regex_search(line, m, destroy)) {
            // A main window's surface made again (in a frame of libdecor's, say): the
            // next toplevel is the main one.
            if (m[1] == log.mainSurface) {
                // lastCommit can stay as it is, because attaches to the next surface come at
                // higher line numbers.
                log.mainSurface.clear();
                log.frameSurfaces.clear();
                log.mainBuffers.clear();
                log.frameBuffers.clear();
                shown = Attached();
            }
        } else if (std::regex_search(line, m, commit)) {
            if (m[1] == log.mainSurface)
                lastCommit = number;
        } else if (std::regex_search(line, m, viewport)) {
            viewports[m[1]] = m[2];
        } else if (std::regex_search(line, m, destination)) {
            // The lookup gives an empty string for a viewport not seen before, which would equal a
            // main surface not yet known; the first test rules that out.
            if (!log.mainSurface.empty() && viewports[m[1]] == log.mainSurface) {
                shown.destinationWidth = std::stoi(m[2]);
                shown.destinationHeight = std::stoi(m[3]);
                applyToAttached();
            }
        } else if (std::regex_search(line, m, bufferScale)) {
            if (m[1] == log.mainSurface) {
                shown.bufferScale = std::stoi(m[2]);
                applyToAttached();
            }
        } else if (log.mainSurface.empty() && std::regex_search(line, m, xdgSurface)) {
            // Once this is set, later xdg_surfaces, such as a popup's, leave it alone.
            log.mainSurface = m[1];
        } else if (std::regex_search(line, m, subsurface)) {
            // The second id is the parent's.
            if (m[2] == log.mainSurface)
                log.frameSurfaces.insert(m[1]);
        } else if (std::regex_search(line, m, buffer)) {
            sizes[m[1]] = {std::stoi(m[2]), std::stoi(m[3])};
        } else if (std::regex_search(line, m, attach)) {
            // An id can be reused, so this is the size last recorded for it, or 0 x 0 when there
            // is none.
            const auto size = sizes[m[2]];
            Attached attached = shown;
            attached.width = size.first;
            attached.height = size.second;
            attached.line = number;
            if (m[1] == log.mainSurface)
                log.mainBuffers.push_back(attached);
            else if (log.frameSurfaces.count(m[1]))
                log.frameBuffers.push_back(attached);
        } else if (std::regex_search(line, m, damage)) {
            if (m[1] == log.mainSurface && number >= damageSince) {
                const int x = std::stoi(m[2]), y = std::stoi(m[3]);
                // The right and bottom edges are inclusive: damage of 30 x 40 at 10,20 spans 10 to
                // 39 and 20 to 59. With no damage the box stays inverted, its left beyond its
                // right.
                log.damageLeft = std::min(log.damageLeft, x);
                log.damageTop = std::min(log.damageTop, y);
                log.damageRight = std::max(log.damageRight, x + std::stoi(m[4]) - 1);
                log.damageBottom = std::max(log.damageBottom, y + std::stoi(m[5]) - 1);
            }
        } else if (std::regex_search(line, m, enter)) {
            log.pointerOnMain = m[1] == log.mainSurface;
            log.pointerX = std::stod(m[2]);
            log.pointerY = std::stod(m[3]);
            log.pointerEvents++;
        } else if (std::regex_search(line, m, motion)) {
            log.pointerX = std::stod(m[1]);
            log.pointerY = std::stod(m[2]);
            log.pointerEvents++;
        } else if (std::regex_search(line, leave)) {
            log.pointerOnMain = false;
        } else if (std::regex_search(line, button)) {
            // Press and release are separate events, so a click on the main surface adds two.
            log.buttons += log.pointerOnMain;
        }
    }
    // Lines count from 0, so after 5 complete lines this is 5, the number of the next line; given
    // as damageSince in a later read, it leaves out the earlier damage.
    log.lines = number;
    return log;
}
