# Shared settings for the project's own targets.

# Warnings are errors on our code; include paths start at the repository root, so
# every include names its layer ("toolkit/app/BMessage.h", "elements/ElementRecord.h").
function(atomarium_defaults target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        return()
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# atomarium_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s]
#                    [ENVIRONMENT VAR=value ...])
# One GoogleTest executable; CTest sees each of its tests on its own.
function(atomarium_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    atomarium_defaults(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Tests measure and draw with the pinned fonts, and so does the real program they
    # start; anything that still writes a cache writes it into the build tree. The
    # variables go through a launcher, which reaches the discovery and every test whole,
    # where a list among the discovered tests' properties would be split apart.
    set(launcher ${CMAKE_COMMAND} -E env ATOMARIUM_PINNED_FONTS=1
                 XDG_CACHE_HOME=${PROJECT_BINARY_DIR}/tests/cache ${T_ENVIRONMENT})
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${T_TIMEOUT})
    # The labels are set on the discovered tests by a script of their own, which keeps
    # them one list; among the discovery's properties every entry but the first is lost.
    if(T_LABELS)
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
        file(WRITE ${script} "foreach(test IN LISTS ${T_NAME}_TESTS)\n"
             "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
             "endforeach()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    endif()
endfunction()

# Adds every folder below DIR that has a CMakeLists.txt, so that a new layer or test
# folder needs no edit of a shared file.
function(atomarium_add_subdirectories dir)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
    list(SORT children)
    foreach(child ${children})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
            add_subdirectory(${dir}/${child})
        endif()
    endforeach()
endfunction()

# A library that start-up does not use is not loaded at start-up.
add_link_options(LINKER:--as-needed)

# The optimised builds that are installed: -O2 rather than CMake's -O3 for Release, and
# every function and object in a section of its own that the linker drops when nothing
# refers to it. The program spends its time in Cairo and Pango, not in its own loops; what
# its code costs at start is the pages of it that are mapped (about 0.15 MB fewer).
# Sanitizer builds keep their own settings.
if(ATOMARIUM_SANITIZE STREQUAL "")
    add_compile_options("$<$<CONFIG:Release>:-O2>" -ffunction-sections -fdata-sections)
    add_link_options(LINKER:--gc-sections)
endif()

# Where the programs find their modules, relative to the folder they are in: modules/ in
# the build tree, ATOMARIUM_MODULEDIR once installed, wherever the prefix is.
include(GNUInstallDirs)
set(ATOMARIUM_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/atomarium/modules)
file(RELATIVE_PATH ATOMARIUM_INSTALLED_MODULES ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${ATOMARIUM_MODULEDIR})

# atomarium_add_module(NAME name SOURCES ... [LIBS ...])
# A part of the program that only some sessions use (the other display's protocol, the
# accessibility bridge), built as a module that the program opens when it is first
# needed. What a module uses of the toolkit is the program's own copy, which the program
# exports (see Install.cmake); LIBS are the libraries only the module needs.
function(atomarium_add_module)
    cmake_parse_arguments(M "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_library(${M_NAME} MODULE ${M_SOURCES})
    atomarium_defaults(${M_NAME})
    target_link_libraries(${M_NAME} PRIVATE ${M_LIBS})
    set_target_properties(${M_NAME} PROPERTIES PREFIX ""
                          LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/modules)
    set_property(GLOBAL APPEND PROPERTY ATOMARIUM_MODULES ${M_NAME})
endfunction()
