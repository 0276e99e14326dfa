# What `cmake --install` puts under the prefix, and the Debian package made of it (cpack -G DEB).
# Nothing installed names the build or the prefix except the systemd units, whose ExecStart
# must be absolute and is written at install time for the prefix installed to; the programs
# carry everything else they need (artwork in their resources), so a moved prefix still runs.
include(GNUInstallDirs)

set(RINGTRACE_SCREENSHOT_URL "https://raw.githubusercontent.com/ringtrace/ringtrace/main/docs"
    CACHE STRING "Web folder that holds the screenshots of docs/ (the metainfo names them there)")
set(RINGTRACE_MAINTAINER "The Ringtrace developers <ringtrace@example.org>"
    CACHE STRING "Maintainer of the Debian package")

set(rt_res ${PROJECT_SOURCE_DIR}/res)
set(rt_datadir ${CMAKE_INSTALL_DATADIR})

install(TARGETS ringtrace ringtrace-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${rt_res}/${RINGTRACE_APP_ID}.desktop DESTINATION ${rt_datadir}/applications)
foreach(size 16 24 32 48 64 128)
  install(FILES ${rt_res}/icon128-${size}.png
      DESTINATION ${rt_datadir}/icons/hicolor/${size}x${size}/apps RENAME ${RINGTRACE_APP_ID}.png)
endforeach()
install(FILES ${rt_res}/${RINGTRACE_APP_ID}.svg DESTINATION ${rt_datadir}/icons/hicolor/scalable/apps)

# Started hidden in the tray at login once the user copies it to ~/.config/autostart.
install(FILES ${rt_res}/ringtrace-autostart.desktop
    DESTINATION ${rt_datadir}/ringtrace/autostart RENAME ${RINGTRACE_APP_ID}.desktop)

# The release date of the metainfo and the manual pages: the build's (SOURCE_DATE_EPOCH when
# the builder sets it, for a reproducible package).
string(TIMESTAMP RINGTRACE_MAN_DATE "%Y-%m-%d" UTC)
configure_file(${rt_res}/${RINGTRACE_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/res/${RINGTRACE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/res/${RINGTRACE_APP_ID}.metainfo.xml
    DESTINATION ${rt_datadir}/metainfo)

# Manual pages: ringtrace-cli's from its own --help (help2man), the desktop program's from its
# page source.
set(RINGTRACE_AUTOSTART_DIR ${CMAKE_INSTALL_FULL_DATADIR}/ringtrace/autostart)
configure_file(${rt_res}/man/ringtrace.1.in ${PROJECT_BINARY_DIR}/man/ringtrace.1 @ONLY)
find_program(RINGTRACE_HELP2MAN help2man)
if(RINGTRACE_HELP2MAN)
  set(rt_man ${PROJECT_BINARY_DIR}/man)
  add_custom_command(OUTPUT ${rt_man}/ringtrace-cli.1
      COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:ringtrace-cli> -DHELP2MAN=${RINGTRACE_HELP2MAN}
          -DINCLUDE=${rt_res}/man/ringtrace-cli.h2m -DWORK_DIR=${rt_man}
          -DOUTPUT=${rt_man}/ringtrace-cli.1
          -P ${PROJECT_SOURCE_DIR}/cmake/MakeCliManual.cmake
      DEPENDS ringtrace-cli ${rt_res}/man/ringtrace-cli.h2m
          ${PROJECT_SOURCE_DIR}/cmake/MakeCliManual.cmake
      COMMENT "Writing the manual page of ringtrace-cli from its help"
      VERBATIM)
  # Installed compressed, as Debian keeps manual pages (-n: no time stamp, the same bytes).
  foreach(page ringtrace ringtrace-cli)
    add_custom_command(OUTPUT ${rt_man}/${page}.1.gz
        COMMAND gzip -n -9 -k -f ${rt_man}/${page}.1
        DEPENDS ${rt_man}/${page}.1
        VERBATIM)
  endforeach()
  add_custom_target(manuals ALL DEPENDS ${rt_man}/ringtrace.1.gz ${rt_man}/ringtrace-cli.1.gz)
  install(FILES ${rt_man}/ringtrace.1.gz ${rt_man}/ringtrace-cli.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man not found: no manual pages are built or installed")
endif()

# systemd units: a system template (ringtrace-cli@COM5.service) and the same for a user's
# session. Their ExecStart names the program under the prefix being installed to.
foreach(kind system user)
  # Written in a folder of the destination's own: installs to several prefixes may run at once.
  install(CODE "
    set(RINGTRACE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    string(MD5 rt_to \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(rt_unit \"${PROJECT_BINARY_DIR}/systemd/\${rt_to}/${kind}/ringtrace-cli@.service\")
    configure_file(\"${rt_res}/systemd/${kind}/ringtrace-cli@.service.in\" \"\${rt_unit}\" @ONLY)
    file(INSTALL \"\${rt_unit}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/${kind}\")
  ")
endforeach()

# The pictures of the README, beside it.
file(GLOB rt_pictures ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${rt_pictures}
    DESTINATION ${rt_datadir}/doc/ringtrace)

# The Debian package: its dependencies from the binaries (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME ringtrace)
set(CPACK_PACKAGE_VENDOR "The Ringtrace developers")
set(CPACK_PACKAGE_CONTACT "${RINGTRACE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "caller-ID monitor for analogue telephone lines")
set(CPACK_PACKAGE_DESCRIPTION
    "Ringtrace shows and logs the caller ID (CLIP, FSK) of an analogue telephone\n"
    "line. A small demodulator on a serial port, or a recording adapter on a\n"
    "sound card, delivers the caller-ID burst. Ringtrace decodes it, lists the\n"
    "call, appends it to a call log and announces it in the tray. ringtrace-cli\n"
    "captures without a display (also as a systemd service), publishes calls\n"
    "over MQTT and exports the log as CSV or JSON.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the programs open at run time are no link dpkg-shlibdeps could see: their
# packages, as the build found them, are named here (CPack adds the found ones to these).
get_property(rt_run_time_packages GLOBAL PROPERTY RINGTRACE_RUN_TIME_PACKAGES)
list(REMOVE_DUPLICATES rt_run_time_packages)
list(JOIN rt_run_time_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Qt's own buttons in Russian, like the rest of the interface.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
