#include "toolkit/render/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Paths and files are handled through the system's calls rather than std::filesystem and
// the standard streams: this runs at every start, and those bring in (and keep resident)
// a good part of the C++ library that nothing else at start needs.

namespace {

struct State {
    bool isPrivate = false;
    std::string path;
};

State& TheState() {
    static State state;
    return state;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FirstExisting(std::initializer_list<const char*> dirs) {
    for (const char* d : dirs) {
        if (IsDirectory(d))
            return d;
    }
    return {};
}

// `dir` and the directories above it that are missing, as mkdir -p makes them.
void MakeDirectories(const std::string& dir) {
    for (size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1))
        mkdir(dir.substr(0, slash).c_str(), 0700);
    mkdir(dir.c_str(), 0700);
}

bool UsableDirectory(const std::string& dir) {
    MakeDirectories(dir);
    return IsDirectory(dir) && access(dir.c_str(), W_OK | X_OK) == 0;
}

// `dir` joined with `name`, with one slash between them.
std::string Joined(std::string dir, const std::string& name) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir + (dir == "/" ? "" : "/") + name;
}

std::string CacheRoot() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
        std::string p = Joined(xdg, "atomarium");
        if (UsableDirectory(p))
            return p;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        std::string p = Joined(Joined(home, ".cache"), "atomarium");
        if (UsableDirectory(p))
            return p;
    }
    // Where temporary files go: TMPDIR when it names a directory, else /tmp.
    std::string tmp = "/tmp";
    if (const char* dir = std::getenv("TMPDIR"); dir && *dir && IsDirectory(dir))
        tmp = dir;
    std::string p = Joined(tmp, "atomarium-" + std::to_string(getuid()));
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
                       const std::string& cacheDir) {
    std::string s = "<?xml version=\"1.0\"?>\n"
                    "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                    "<!-- Written by Atomarium: only the interface fonts, so start-up is fast and\n"
                    "     fallback is the same on every machine. -->\n"
                    "<fontconfig>\n";
    s += "  <dir>" + Escaped(liberation) + "</dir>\n";
    if (!dejavu.empty())
        s += "  <dir>" + Escaped(dejavu) + "</dir>\n";
    s += "  <cachedir>" + Escaped(cacheDir) + "</cachedir>\n";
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
std::optional<std::string> ReadFile(const std::string& path) {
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
bool WriteIfChanged(const std::string& path, const std::string& text) {
    if (ReadFile(path) == text)
        return true;
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        unlink(tmp.c_str());
        return false;
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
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
    const std::string root = CacheRoot();
    if (root.empty())
        return;
    const std::string cacheDir = Joined(root, "fontconfig");
    if (!UsableDirectory(cacheDir))
        return;
    const std::string conf = Joined(root, "fonts.conf");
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
    state.path = conf;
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
