# Installation and the Debian package. Included last, once every target exists.
include(GNUInstallDirs)

set(ATOMARIUM_ID vnd.kelvor.Atomarium)

foreach(program atomarium atomarium-shot)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

install(FILES data/${ATOMARIUM_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${ATOMARIUM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/atomarium.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ATOMARIUM_ID}.svg)
foreach(size 16 32 48 64 128 256)
    install(FILES data/icons/atomarium-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${ATOMARIUM_ID}.png)
endforeach()
install(FILES man/atomarium.1 man/atomarium-shot.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME atomarium)
set(CPACK_PACKAGE_VENDOR "Atomarium")
set(CPACK_PACKAGE_CONTACT "Atomarium <atomarium@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Interactive periodic table of the elements")
set(CPACK_PACKAGE_DESCRIPTION
    "Atomarium shows the periodic table as 112 element buttons and five tabs of element data.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The interface font is found at run time, not linked, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_STRIP_FILES ON)
include(CPack)
