# Installation and the Debian package. Included last, once every target exists.
include(GNUInstallDirs)

# The desktop entry's id, which also names the icon; the AppStream component has an id
# of its own in the reverse-domain form software centres expect.
set(ATOMARIUM_ID vnd.kelvor.Atomarium)
set(ATOMARIUM_COMPONENT_ID org.example.atomarium)
set(ATOMARIUM_HOMEPAGE https://atomarium.example.org)
set(ATOMARIUM_MAINTAINER "Atomarium developers <atomarium@example.org>")
# The package's documents go under its own name, not the CMake project's.
set(ATOMARIUM_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/atomarium)

find_program(ATOMARIUM_GZIP gzip REQUIRED)
# Compressed copies of man pages and the changelog, made as a distribution makes them:
# best compression, and no file name or time stamp so that the bytes depend only on the
# text.
set(compressed)
foreach(source man/atomarium.1 man/atomarium-shot.1 data/debian/changelog)
    get_filename_component(name ${source} NAME)
    set(copy ${PROJECT_BINARY_DIR}/compressed/${name})
    add_custom_command(OUTPUT ${copy}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${copy}
                       COMMAND ${ATOMARIUM_GZIP} -9nf ${copy}
                       DEPENDS ${PROJECT_SOURCE_DIR}/${source}
                       COMMENT "Compressing ${source}" VERBATIM)
    list(APPEND compressed ${copy}.gz)
endforeach()
add_custom_target(atomarium_compressed_docs ALL DEPENDS ${compressed})

# atomarium_install_binary(TARGET KIND DIR): installs TARGET (KIND: RUNTIME or LIBRARY)
# into DIR. A stripping install (cpack with CPACK_STRIP_FILES, cmake --install --strip)
# also drops the compiler's version notes, which a binary package does not need.
function(atomarium_install_binary target kind dir)
    install(TARGETS ${target} ${kind} DESTINATION ${dir})
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(
                COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/$<TARGET_FILE_NAME:${target}>\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endfunction()

# The modules the programs open when first needed (atomarium_add_module), installed in a
# folder of the package's own, below the library folder rather than in it, where the
# package would have to run ldconfig for them. The programs export what the modules use
# of the toolkit (the symbols the modules leave undefined, and no others) and find them
# in a folder relative to their own (ATOMARIUM_MODULEDIR).
get_property(atomarium_modules GLOBAL PROPERTY ATOMARIUM_MODULES)
foreach(module ${atomarium_modules})
    atomarium_install_binary(${module} LIBRARY ${ATOMARIUM_MODULEDIR})
endforeach()

set(module_files)
foreach(module ${atomarium_modules})
    list(APPEND module_files $<TARGET_FILE:${module}>)
endforeach()
# The optimised builds link the C++ run-time libraries into the programs and the modules:
# of libstdc++'s 1 MB resident the program keeps the 0.1 MB it uses. Sanitizer builds
# keep the shared ones, whose calls their run-time libraries intercept.
set(runtimes)
set(static_runtime)
if(ATOMARIUM_SANITIZE STREQUAL "")
    set(static_runtime -static-libstdc++ -static-libgcc)
    foreach(name libstdc++.so libgcc_s.so.1)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                        OUTPUT_VARIABLE library OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(library ${library} REALPATH)
        list(APPEND runtimes ${library})
    endforeach()
    foreach(module ${atomarium_modules})
        target_link_options(${module} PRIVATE ${static_runtime})
    endforeach()
endif()
set(module_exports ${PROJECT_BINARY_DIR}/modules/exports.list)
add_custom_command(OUTPUT ${module_exports}
                   COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOUT=${module_exports}
                           "-DMODULES=${module_files}" "-DRUNTIMES=${runtimes}"
                           -P ${PROJECT_SOURCE_DIR}/cmake/ModuleExports.cmake
                   DEPENDS ${atomarium_modules} ${PROJECT_SOURCE_DIR}/cmake/ModuleExports.cmake
                   COMMENT "Listing what the modules use of the programs" VERBATIM)
add_custom_target(atomarium_module_exports DEPENDS ${module_exports})
foreach(program atomarium atomarium-shot)
    if(TARGET ${program})
        target_link_options(${program} PRIVATE LINKER:--dynamic-list=${module_exports}
                            ${static_runtime})
        set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${module_exports})
        add_dependencies(${program} atomarium_module_exports)
        atomarium_install_binary(${program} RUNTIME ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

install(FILES data/${ATOMARIUM_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${ATOMARIUM_COMPONENT_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/atomarium.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ATOMARIUM_ID}.svg)
foreach(size 16 32 48 64 128 256)
    install(FILES data/icons/atomarium-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${ATOMARIUM_ID}.png)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/compressed/atomarium.1.gz
              ${PROJECT_BINARY_DIR}/compressed/atomarium-shot.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/debian/copyright ${PROJECT_BINARY_DIR}/compressed/changelog.gz
        DESTINATION ${ATOMARIUM_DOCDIR})
install(FILES data/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME atomarium)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME atomarium)
set(CPACK_PACKAGE_VENDOR "Atomarium")
set(CPACK_PACKAGE_CONTACT "${ATOMARIUM_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL ${ATOMARIUM_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive periodic table of the elements")
# One line of the package's description per line here; Debian tools show them as they
# are, so each stays within 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Atomarium shows the periodic table in one window of fixed size: the seven"
       "periods and the lanthanoide and actinoide rows as 112 element buttons, with"
       "group numbers along the top and period numerals down the side. Pushing an"
       "element's button fills five tabs of data below the table: general,"
       "physical, thermodynamical, electronic and nuclear properties, each with its"
       "unit. Data is built in for hydrogen and helium."
       ""
       "The package also holds atomarium-shot, which runs the program on a virtual"
       "screen, performs the pointer and key actions given on its command line and"
       "writes screenshots or a description of every window and view.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ATOMARIUM_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ATOMARIUM_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The interface font is found at run time, not linked, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_STRIP_FILES ON)
include(CPack)
