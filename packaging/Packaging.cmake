# The Debian package: `cpack -G DEB` in a build folder makes
# dbtap_<version>_amd64.deb with the program, its desktop entry and icon (the
# program's own install rules), the AppStream metainfo, the README and the
# copyright file. Its dependencies are computed from the libraries the
# program links (dpkg-shlibdeps), not listed by hand.
include(GNUInstallDirs)

set(DBTAP_RELEASE_DATE 2026-12-15)  # the date of this version's release
configure_file(${CMAKE_CURRENT_LIST_DIR}/org.dbtap.dbtap.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/org.dbtap.dbtap.metainfo.xml @ONLY)

# The copyright file in Debian's format, holding LICENSE as its license text:
# every line indented by one space, an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE DBTAP_LICENSE_TEXT)
string(STRIP "${DBTAP_LICENSE_TEXT}" DBTAP_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" DBTAP_LICENSE_TEXT "${DBTAP_LICENSE_TEXT}")
string(REPLACE "\n" "\n " DBTAP_LICENSE_TEXT " ${DBTAP_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/org.dbtap.dbtap.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dbtap)
set(CPACK_PACKAGE_VENDOR "the dbtap developers")
set(CPACK_PACKAGE_CONTACT "the dbtap developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "see what database clients ask a Firebird server to do")
set(CPACK_PACKAGE_DESCRIPTION
    "dbtap relays InterBase/Firebird client connections from port 3051 to the server on\n\
127.0.0.1:3050, unchanged, and shows live in its window the requests the clients\n\
send: operations, database paths, attach parameters, transaction options, handles\n\
and SQL text.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
