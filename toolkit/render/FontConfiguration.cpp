#include "toolkit/render/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

std::atomic<bool> gPinnedByCall{false};

bool IsDirectory(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

const char* FirstExisting(std::initializer_list<const char*> dirs) {
    for (const char* d : dirs) {
        if (IsDirectory(d))
            return d;
    }
    return nullptr;
}

// The pinned set-up: the interface fonts' folders, with DejaVu for missing glyphs, and
// the generic families mapped onto them. The machine's caches of those folders are read
// when they are current; a missing or stale one is made again in memory, and nothing is
// written, since no cache folder of the user's is named.
std::string PinnedConfigText(const char* liberation, const char* dejavu) {
    std::string s = "<?xml version=\"1.0\"?>\n"
                    "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                    "<fontconfig>\n";
    s += std::string("  <dir>") + liberation + "</dir>\n";
    if (dejavu != nullptr)
        s += std::string("  <dir>") + dejavu + "</dir>\n";
    s += "  <cachedir>/var/cache/fontconfig</cachedir>\n";
    const char* generics[][3] = {{"sans-serif", "Liberation Sans", "DejaVu Sans"},
                                 {"serif", "Liberation Serif", "DejaVu Serif"},
                                 {"monospace", "Liberation Mono", "DejaVu Sans Mono"}};
    for (const auto& g : generics) {
        s += std::string("  <alias><family>") + g[0] + "</family><prefer><family>" + g[1] +
             "</family><family>" + g[2] + "</family></prefer></alias>\n";
    }
    s += "  <config><rescan><int>0</int></rescan></config>\n"
         "</fontconfig>\n";
    return s;
}

FcConfig* PinnedConfig() {
    // The folder names are fixed, so they need no escaping for the XML.
    const char* liberation = FirstExisting(
        {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation"});
    if (liberation == nullptr)
        return nullptr; // Without the interface font the user's set-up is the best there is.
    const char* dejavu = FirstExisting({"/usr/share/fonts/truetype/dejavu"});
    const std::string text = PinnedConfigText(liberation, dejavu);
    FcConfig* config = FcConfigCreate();
    if (config == nullptr)
        return nullptr;
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()),
                                        FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

} // namespace

void FontConfiguration::UsePinned() {
    gPinnedByCall = true;
}

bool FontConfiguration::IsPinned() {
    if (gPinnedByCall)
        return true;
    const char* env = std::getenv("ATOMARIUM_PINNED_FONTS");
    return env != nullptr && std::strcmp(env, "1") == 0;
}

FcConfig* FontConfiguration::Prepare() {
    if (!IsPinned())
        return nullptr;
    FcConfig* config = PinnedConfig();
    if (config == nullptr)
        return nullptr;
    // Whatever else in the process asks fontconfig (Cairo's font options, say) sees the
    // same fonts as the text engine.
    FcConfigSetCurrent(config);
    return config;
}
