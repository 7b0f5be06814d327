#include "toolkit/render/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct State {
    bool isPrivate = false;
    std::string path;
};

State& TheState() {
    static State state;
    return state;
}

std::string FirstExisting(std::initializer_list<const char*> dirs) {
    std::error_code ec;
    for (const char* d : dirs) {
        if (fs::is_directory(d, ec))
            return d;
    }
    return {};
}

bool UsableDirectory(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec) && access(dir.c_str(), W_OK | X_OK) == 0;
}

fs::path CacheRoot() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
        fs::path p = fs::path(xdg) / "atomarium";
        if (UsableDirectory(p))
            return p;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        fs::path p = fs::path(home) / ".cache" / "atomarium";
        if (UsableDirectory(p))
            return p;
    }
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec)
        tmp = "/tmp";
    fs::path p = tmp / ("atomarium-" + std::to_string(getuid()));
    if (UsableDirectory(p))
        return p;
    return {};
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Built without the standard streams: the first use of them sets up the C++ locale
// machinery, which costs the program about half a megabyte of memory for good.
std::string ConfigText(const std::string& liberation, const std::string& dejavu,
                       const fs::path& cacheDir) {
    std::string s = "<?xml version=\"1.0\"?>\n"
                    "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                    "<!-- Written by Atomarium: only the interface fonts, so start-up is fast and\n"
                    "     fallback is the same on every machine. -->\n"
                    "<fontconfig>\n";
    s += "  <dir>" + Escaped(liberation) + "</dir>\n";
    if (!dejavu.empty())
        s += "  <dir>" + Escaped(dejavu) + "</dir>\n";
    s += "  <cachedir>" + Escaped(cacheDir.string()) + "</cachedir>\n";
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

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return std::nullopt;
    return text;
}

// Several processes may start at once (tests run in parallel), so the file is written
// under a private name and renamed into place, and only when its content changes.
bool WriteIfChanged(const fs::path& path, const std::string& text) {
    if (ReadFile(path) == text)
        return true;
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(getpid());
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        std::error_code ec;
        fs::remove(tmp, ec);
        return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

void Setup() {
    State& state = TheState();
    if (const char* sys = std::getenv("ATOMARIUM_SYSTEM_FONTS"); sys && std::string(sys) == "1")
        return;
    std::string liberation = FirstExisting(
        {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation"});
    if (liberation.empty())
        return; // Without the interface font the machine's own choice is the best there is.
    std::string dejavu = FirstExisting({"/usr/share/fonts/truetype/dejavu"});
    fs::path root = CacheRoot();
    if (root.empty())
        return;
    fs::path cacheDir = root / "fontconfig";
    if (!UsableDirectory(cacheDir))
        return;
    fs::path conf = root / "fonts.conf";
    if (!WriteIfChanged(conf, ConfigText(liberation, dejavu, cacheDir)))
        return;

    FcConfig* config = FcConfigCreate();
    if (!config)
        return;
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return;
    }
    // Anything else in the process that starts fontconfig later reads the same file.
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    FcConfigSetCurrent(config);
    FcConfigDestroy(config); // the current configuration holds its own reference
    state.isPrivate = true;
    state.path = conf.string();
}

std::once_flag gOnce;

} // namespace

void FontConfiguration::Prepare() {
    std::call_once(gOnce, Setup);
}

bool FontConfiguration::IsPrivate() {
    Prepare();
    return TheState().isPrivate;
}

std::string FontConfiguration::ConfigPath() {
    Prepare();
    return TheState().path;
}
