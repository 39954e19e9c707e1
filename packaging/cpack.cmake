# `cpack` in a build folder makes the release's .deb and .tar.gz of the
# install tree; scripts/release runs it and adds the self-extracting installer.
set(CPACK_PACKAGE_NAME voskel)
set(CPACK_PACKAGE_VENDOR "Voskel")
set(CPACK_PACKAGE_CONTACT "Voskel maintainers <maintainers@voskel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Notepad that keeps many named tabs in one notebook file")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "Voskel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
# The archive unpacks to one folder laid out as a prefix (bin/, share/).
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
# The libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "One notebook file holds many named tabs of plain text, each with its cursor\n position and a coloured category.")
include(CPack)
