# Hardening for the optimised builds that are installed and packaged: fortified libc
# calls, stack protector, position-independent executables and a read-only, eagerly
# bound relocation table. Sanitizer builds are left as they are: they bring their own
# checks, and their run-time libraries intercept the same calls that fortification
# replaces. _FORTIFY_SOURCE needs optimisation, so Debug builds go without it.
include(CheckPIESupported)

if(ATOMARIUM_SANITIZE STREQUAL "")
    set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
    # The compiler may already define _FORTIFY_SOURCE; undefine it first so that the
    # level is ours and -Werror sees no redefinition.
    add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                        "$<${optimised}:-fstack-protector-strong>")
    add_link_options("$<${optimised}:LINKER:-z,relro,-z,now>")
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    unset(optimised)
endif()
