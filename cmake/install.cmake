# Where the programs go on `cmake --install`, and the .deb that `cpack -G DEB` makes of them. On
# Linux the window also gets a desktop entry and an icon, so that it shows in the desktop's menu,
# and the command-line tool a man page.
include(GNUInstallDirs)

install(TARGETS tunewright-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tunewright)
    install(TARGETS tunewright RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(UNIX AND NOT APPLE)
    set(_data ${PROJECT_SOURCE_DIR}/data)
    if(TARGET tunewright)
        install(FILES ${_data}/tunewright.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
        install(FILES ${_data}/tunewright.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
        install(FILES ${_data}/tunewright.svg
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
        foreach(_size 48 256)
            install(FILES ${_data}/tunewright-${_size}.png
                    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
                    RENAME tunewright.png)
        endforeach()
    endif()

    # Man pages are installed compressed, as Debian's tools expect.
    find_program(TUNEWRIGHT_GZIP gzip)
    set(_manPage ${CMAKE_CURRENT_BINARY_DIR}/tunewright-cli.1)
    if(TUNEWRIGHT_GZIP)
        add_custom_command(OUTPUT ${_manPage}.gz
            COMMAND ${TUNEWRIGHT_GZIP} -9 -n -c ${_data}/tunewright-cli.1 > ${_manPage}.gz
            DEPENDS ${_data}/tunewright-cli.1 VERBATIM)
        add_custom_target(tunewright-man ALL DEPENDS ${_manPage}.gz)
        install(FILES ${_manPage}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
        install(FILES ${_data}/tunewright-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()

    set(CPACK_PACKAGE_NAME tunewright)
    set(CPACK_PACKAGE_VENDOR "Tunewright")
    set(CPACK_PACKAGE_CONTACT "Tunewright developers <tunewright@localhost>")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "RTTL to RE ringtone converter")
    set(CPACK_PACKAGE_DESCRIPTION
        "Converts ringtone melodies written in RTTL text into RE binary ringtone files, and "
        "writes fresh identifiers into existing RE files. A small window and the command-line "
        "tool tunewright-cli.")
    string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION sound)
    # The library packages that the programs link against, found by dpkg-shlibdeps.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    include(CPack)
endif()
