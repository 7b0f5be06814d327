#pragma once

#include <mutex>
#include <string>
#include <type_traits>

// A shared library opened when it is first needed rather than when the program starts,
// so that what a session does not use costs it nothing. Opening is tried once; when the
// library or one of its functions is missing, one line on stderr says what goes without
// it, and every later call gives the same answer without trying again. Thread-safe.
class LoadedLibrary {
public:
    enum class Kind {
        kSystemLibrary, // found as dlopen finds it
        kModule,        // one of the program's own, in a module folder beside it
    };

    // `file` is a library's soname or the file name of one of the program's modules.
    // `purpose` completes "PROGRAM: no PURPOSE: ERROR", the line printed when it cannot
    // be opened unless `report` is false (for a caller that says it itself).
    LoadedLibrary(const char* file, const char* purpose, Kind kind = Kind::kSystemLibrary,
                  bool report = true)
        : fFile(file), fPurpose(purpose), fKind(kind), fReport(report) {}
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // Opens the library on the first call and looks up each symbol `bind` asks for
    // through the `Find` it is given; true when the library and all of them were found.
    // The library stays loaded until the process ends.
    template <typename Bind>
    bool Open(Bind bind) {
        std::call_once(fOnce, [&] {
            if (!OpenFile())
                return;
            fLoaded = bind([this](auto*& function, const char* name) {
                function =
                    reinterpret_cast<std::remove_reference_t<decltype(function)>>(Symbol(name));
                return function != nullptr;
            });
            if (!fLoaded)
                Fail(fMissing);
        });
        return fLoaded;
    }
    // Why the library could not be used, once Open has said it cannot.
    const std::string& Error() const { return fError; }

private:
    bool OpenFile();
    // The symbol `name`, or null (and the reason kept for the report).
    void* Symbol(const char* name);
    void Fail(const std::string& error);

    const char* fFile;
    const char* fPurpose;
    Kind fKind;
    bool fReport;
    std::once_flag fOnce;
    void* fHandle = nullptr;
    bool fLoaded = false;
    std::string fMissing; // the first symbol that was not found
    std::string fError;
};
