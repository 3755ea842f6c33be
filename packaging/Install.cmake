# Installation (cmake --install) and the Debian package (cpack -G DEB).
# The folders are fixed relative to the prefix because the Help command looks for
# its page at bin/../share/korvex (MakerInfo::InstalledHelpFolder).
if(TARGET korvex)
  install(TARGETS korvex RUNTIME DESTINATION bin)
endif()
if(TARGET panesweep)
  install(TARGETS panesweep RUNTIME DESTINATION bin)
endif()
install(TARGETS korvex-cli RUNTIME DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/docs/korvex-cli.1 DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/korvex.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/korvex.png DESTINATION share/icons/hicolor/128x128/apps)
install(FILES ${CMAKE_SOURCE_DIR}/resources/Korvex.html DESTINATION share/korvex)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex)
set(CPACK_PACKAGE_VENDOR "Ostrel Software")
set(CPACK_PACKAGE_CONTACT "Ostrel Software <korvex@ostrel-software.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop network diagnostic tool")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Korvex pings a host once or continuously, traces the route to it, looks names up, "
       "scans a stored list of hosts or an IPv4 range and monitors one server in the "
       "background. Every run reports into its Results window and, optionally, a log file. "
       "korvex-cli runs the same from a shell and writes the rows as text, CSV or JSON "
       "Lines. Panesweep resets Korvex's stored window layout.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.ostrel-software.example")
# The Qt runtime packages come from dpkg-shlibdeps; setcap is for the post-install.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin")
set(KORVEX_INSTALLED_PROGRAM ${CPACK_PACKAGING_INSTALL_PREFIX}/bin/korvex)
set(KORVEX_INSTALLED_CLI ${CPACK_PACKAGING_INSTALL_PREFIX}/bin/korvex-cli)
configure_file(${CMAKE_SOURCE_DIR}/packaging/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
