# Installation and the Debian package.
#
#   cmake --install build --prefix P    P/bin/kovessa, P/share/kovessa/Kovessa.exe (the stub
#                                       that `kovessa pack` finds relative to the tool),
#                                       P/share/man/man1/kovessa.1.gz, the bash completion,
#                                       P/share/doc/kovessa/{copyright,changelog.gz}
#   cpack -G DEB  (in the build folder) kovessa_VERSION_ARCH.deb of the same files under /usr
include(GNUInstallDirs)

install(TARGETS kovessa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kovessa_windows)
  install(FILES "${CMAKE_BINARY_DIR}/windows/Kovessa.exe" DESTINATION ${CMAKE_INSTALL_DATADIR}/kovessa)
endif()

# Manual pages are installed compressed, the same bytes on every build (gzip -n keeps no time).
set(KOVESSA_MAN_PAGE "${CMAKE_BINARY_DIR}/packaging/kovessa.1.gz")
add_custom_command(
  OUTPUT "${KOVESSA_MAN_PAGE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging"
  COMMAND gzip -9 -n -c "${CMAKE_CURRENT_SOURCE_DIR}/doc/kovessa.1" > "${KOVESSA_MAN_PAGE}"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/doc/kovessa.1"
  COMMENT "Compressing the manual page")
add_custom_target(kovessa_man_page ALL DEPENDS "${KOVESSA_MAN_PAGE}")
install(FILES "${KOVESSA_MAN_PAGE}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES packaging/kovessa.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kovessa)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kovessa)
set(KOVESSA_CHANGELOG "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(
  OUTPUT "${KOVESSA_CHANGELOG}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging"
  COMMAND gzip -9 -n -c "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog" > "${KOVESSA_CHANGELOG}"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog"
  COMMENT "Compressing the changelog")
add_custom_target(kovessa_changelog ALL DEPENDS "${KOVESSA_CHANGELOG}")
install(FILES "${KOVESSA_CHANGELOG}" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kovessa)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovessa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kovessa maintainers")
set(CPACK_PACKAGE_CONTACT "The Kovessa maintainers <maintainers@kovessa.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "open, check and make Kovessa self-decrypting containers")
# Lines of at most 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "kovessa opens Kovessa containers (Windows programs that carry\n"
    "Blowfish-enciphered files in their resources) from outside, without running\n"
    "them: it lists them, checks them and extracts them, and packs new ones from\n"
    "files. The format is old and weak: names and sizes are readable by anyone,\n"
    "keys are not stretched and nothing is authenticated.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies as dpkg-shlibdeps finds them in the installed binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
# The completion is loaded by bash-completion.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
include(CPack)
