# Where the programs go on `cmake --install`, and the two Debian packages that one `cpack -G DEB`
# run makes of them:
# - tunewright-cli (component "cli"): the command-line tool and its man page, needing only the C
#   and C++ runtime, so that a server can convert without a GUI stack;
# - tunewright (component "window"): the window, its desktop entry, icons and man page, depending
#   on tunewright-cli and Qt.
# The libraries each package needs are found by dpkg-shlibdeps from its own programs, so a
# library that a program starts to link follows into its package's Depends by itself.
include(GNUInstallDirs)

install(TARGETS tunewright-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
if(TARGET tunewright)
    install(TARGETS tunewright RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
endif()

if(NOT UNIX OR APPLE)
    return()
endif()

set(_data ${PROJECT_SOURCE_DIR}/data)
set(_packaging ${PROJECT_SOURCE_DIR}/packaging)

# The packager's name and address, as the packages' Maintainer field and their changelog show it.
set(TUNEWRIGHT_MAINTAINER "Tunewright developers <tunewright@users.noreply.github.com>"
    CACHE STRING "Maintainer of the Debian packages, as \"Name <address>\"")
# The packages are built here, not by Debian: their version is the program's (1.0~b) with the
# packaging revision 1, which makes changelog.Debian.gz the changelog's right name.
set(TUNEWRIGHT_DEBIAN_REVISION 1)
set(TUNEWRIGHT_DEBIAN_VERSION "${TUNEWRIGHT_PACKAGE_VERSION}-${TUNEWRIGHT_DEBIAN_REVISION}")

# Man pages and the changelog are installed compressed, as Debian's tools expect; gzip -n keeps
# the name and time out, so that the same sources give the same package.
find_program(TUNEWRIGHT_GZIP gzip REQUIRED)
function(tunewright_install_gzipped source installedName destination component)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/packaging/${component}/${installedName}.gz)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging/${component})
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${TUNEWRIGHT_GZIP} -9 -n -c ${source} > ${compressed}
        DEPENDS ${source} VERBATIM)
    add_custom_target(tunewright-gzip-${component}-${installedName} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# What both packages carry: the licence, the changelog and the version in the man pages.
configure_file(${_packaging}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian
               @ONLY)
set(_components cli)
if(TARGET tunewright)
    list(APPEND _components window)
endif()
foreach(_component IN LISTS _components)
    if(_component STREQUAL "cli")
        set(_package tunewright-cli)
        set(_program tunewright-cli)
    else()
        set(_package tunewright)
        set(_program tunewright)
    endif()
    set(_doc ${CMAKE_INSTALL_DATADIR}/doc/${_package})
    install(FILES ${_packaging}/copyright DESTINATION ${_doc} COMPONENT ${_component})
    configure_file(${_packaging}/lintian-overrides.in
                   ${CMAKE_CURRENT_BINARY_DIR}/packaging/${_component}/${_package} @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/${_component}/${_package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${_component})
    tunewright_install_gzipped(${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian
                               changelog.Debian ${_doc} ${_component})
    # The page in the repository carries the version, so that `man -l data/PAGE.1` shows it; the
    # installed page takes the one version whatever the page says (the man_pages test checks
    # that the two agree).
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_data}/${_program}.1)
    file(READ ${_data}/${_program}.1 _page)
    string(REGEX REPLACE "^(\\.TH [^\n]* \"Tunewright )[^\"]*\"" "\\1${TUNEWRIGHT_VERSION_TEXT}\""
                         _page "${_page}")
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/${_program}.1 CONTENT "${_page}")
    tunewright_install_gzipped(${CMAKE_CURRENT_BINARY_DIR}/packaging/${_program}.1
                               ${_program}.1 ${CMAKE_INSTALL_MANDIR}/man1 ${_component})
endforeach()

if(TARGET tunewright)
    install(FILES ${_data}/tunewright.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
            COMPONENT window)
    install(FILES ${_data}/tunewright.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
    foreach(_size 48 256)
        install(FILES ${_data}/tunewright-${_size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
                RENAME tunewright.png COMPONENT window)
    endforeach()
    # The window's file types for the desktop's MIME database: shared-mime-info package files
    # from data/.
    install(FILES ${_data}/tunewright.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
            COMPONENT window)
endif()

set(CPACK_PACKAGE_NAME tunewright)
set(CPACK_PACKAGE_VERSION ${TUNEWRIGHT_PACKAGE_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TUNEWRIGHT_DEBIAN_REVISION})
set(CPACK_PACKAGE_VENDOR "the Tunewright developers")
set(CPACK_PACKAGE_CONTACT ${TUNEWRIGHT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TUNEWRIGHT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE tunewright)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${_components})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tunewright-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION [=[
convert RTTL ringtones into RE files from the command line
Tunewright converts ringtone melodies written in RTTL text notation into RE
files, a compact binary ringtone layout with a numbered identifier, and
writes fresh identifiers into existing RE files.
.
This package holds the command-line tool tunewright-cli, for shells, scripts
and servers; it needs no graphical libraries.]=])
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME tunewright)
set(CPACK_COMPONENT_WINDOW_DEPENDS cli)
# Qt's own translations, loaded at run time (no library links them): the standard dialogs speak
# the desktop's language. The libraries found by dpkg-shlibdeps are added to this.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION [=[
convert RTTL ringtones into RE files in a window
Tunewright converts ringtone melodies written in RTTL text notation into RE
files, a compact binary ringtone layout with a numbered identifier, and
writes fresh identifiers into existing RE files.
.
This package holds the window tunewright, with its desktop entry, for
picking or dropping files; the command-line tool comes with tunewright-cli.]=])
include(CPack)
