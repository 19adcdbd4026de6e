# The Debian package: `cpack -G DEB` in a build folder makes
# dbtap_<version>_amd64.deb with the program, its desktop entry and icon (the
# program's own install rules), the AppStream metainfo, the manual page
# dbtap(1), the README, the changelog and the copyright file. Its
# dependencies are computed from the libraries the program links
# (dpkg-shlibdeps), not listed by hand. Build it with -DDBTAP_DEBIAN_FLAGS=ON
# (Debian's hardening flags), as the package stage does.
include(GNUInstallDirs)

set(DBTAP_RELEASE_DATE 2026-12-15)  # the date of this version's release
# Who answers for the package (the Maintainer field, the changelog's
# signature); example.org stands until the project has an address of its own.
set(DBTAP_MAINTAINER "the dbtap developers <dbtap@example.org>")
configure_file(${CMAKE_CURRENT_LIST_DIR}/org.dbtap.dbtap.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/org.dbtap.dbtap.metainfo.xml @ONLY)

# The manual page and the changelog, compressed as Debian wants them (gzip
# -9, without a time stamp). The changelog's newest entry is this version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/dbtap.1.in ${CMAKE_CURRENT_BINARY_DIR}/dbtap.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
file(STRINGS ${CMAKE_CURRENT_BINARY_DIR}/changelog dbtap_changelog_top LIMIT_COUNT 1)
if(NOT dbtap_changelog_top MATCHES "^dbtap \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in: its first entry is not version ${PROJECT_VERSION}")
endif()
foreach(document dbtap.1 changelog)
  add_custom_command(OUTPUT ${document}.gz
                     COMMAND gzip -9nkf ${document}
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${document} VERBATIM)
endforeach()
add_custom_target(dbtap_package_documents ALL DEPENDS dbtap.1.gz changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dbtap.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
set(CPACK_PACKAGE_CONTACT ${DBTAP_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "see what database clients ask a Firebird server to do")
# Lines of at most 80 characters (Debian's policy).
set(CPACK_PACKAGE_DESCRIPTION
    "dbtap relays InterBase/Firebird client connections from port 3051 to the\n\
server on 127.0.0.1:3050, unchanged, and shows live in its window the requests\n\
the clients send: operations, database paths, attach parameters, transaction\n\
options, handles and SQL text.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
