#pragma once

#include <string>

// Directories of a test's own for what it writes (pictures, logs, a server's runtime
// directory), made under the test's temporary directory (TMPDIR, as gtest's TempDir
// gives it) with names of their own. The test removes each when it is done with it, or
// keeps it for a look when it failed. A directory the test neither removed nor kept goes
// when the test process ends, however it ends: a watcher process, started with the first
// directory and detached from the test's processes so that a signal to them leaves it
// be, removes them once the test's end closes its connection to it.
class ScratchDirectory {
public:
    // Makes `base`/`prefix`-XXXXXX (`base` ends in '/'; empty: the test's temporary
    // directory); its path, ending in '/'. Empty when it cannot be made.
    static std::string Make(const std::string& prefix, const std::string& base = {});
    // The test's temporary directory when paths a little below it stay short enough for a
    // socket's address (a server's runtime directory), else /tmp/.
    static std::string ShortBase();
    // Removes it and all in it.
    static void Remove(const std::string& path);
    // Leaves it for whoever looks into a failure: the watcher forgets it.
    static void Keep(const std::string& path);
};
