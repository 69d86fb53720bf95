# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install` and CPack: makes and installs the files that name installed paths.
# Each destination has its own stage, so that two installs at once do not mix their files.
set(stage "${ZIVODE_PACKAGING_BINARY}/install/$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(ZIVODE_PRIVATE_FULL_DIR "${CMAKE_INSTALL_PREFIX}/${ZIVODE_PRIVATE_DIR}")
set(ZIVODE_MENU_START "${ZIVODE_PRIVATE_FULL_DIR}/start-from-menu")

configure_file("${ZIVODE_PACKAGING_SOURCE}/${ZIVODE_APP_ID}.desktop.in"
    "${stage}/${ZIVODE_APP_ID}.desktop" @ONLY)
configure_file("${ZIVODE_PACKAGING_SOURCE}/${ZIVODE_APP_ID}.metainfo.xml"
    "${stage}/${ZIVODE_APP_ID}.metainfo.xml" @ONLY)
foreach(page zivode.1 zivode-sp.1)
    configure_file("${ZIVODE_PACKAGING_SOURCE}/${page}" "${stage}/${page}" @ONLY)
endforeach()
configure_file("${ZIVODE_PACKAGING_SOURCE}/changelog" "${stage}/changelog" COPYONLY)
# Compressed as Debian does: the most, and without a time stamp.
foreach(name zivode.1 zivode-sp.1 changelog)
    execute_process(COMMAND gzip -9nf "${stage}/${name}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZIVODE_DATADIR}/applications" TYPE FILE
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    FILES "${stage}/${ZIVODE_APP_ID}.desktop")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZIVODE_DATADIR}/metainfo" TYPE FILE
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    FILES "${stage}/${ZIVODE_APP_ID}.metainfo.xml")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZIVODE_MANDIR}/man1" TYPE FILE
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    FILES "${stage}/zivode.1.gz" "${stage}/zivode-sp.1.gz")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZIVODE_DOCDIR}" TYPE FILE
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    FILES "${stage}/changelog.gz")
