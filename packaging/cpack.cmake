# `cpack` in a build folder makes the release's .deb and .tar.gz of the
# install tree; scripts/release runs it and adds the self-extracting installer.
set(CPACK_PACKAGE_NAME voskel)
set(CPACK_PACKAGE_VENDOR "Voskel")
set(CPACK_PACKAGE_CONTACT "Voskel maintainers <maintainers@voskel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Notepad that keeps many named tabs in one notebook file")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The first packaging of each release: the .deb's version is 2.0.11-1, as
# Debian numbers a package made from an upstream release.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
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

# What Debian's policy asks of every package besides the program: the man
# page compressed at the highest level, a machine-readable copyright file and
# the changelog. gzip's -n leaves out the name and time, so the files do not
# change from one build to the next. The tarball and the installer carry the
# same files.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(voskel_packaging_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${voskel_packaging_dir})

# One entry for each release that the metainfo lists, newest first, dated as
# the metainfo dates it.
file(READ ${CMAKE_SOURCE_DIR}/resources/org.voskel.Voskel.metainfo.xml voskel_metainfo)
string(REGEX MATCHALL "<release version=\"[^\"]+\" date=\"[^\"]+\"" voskel_releases "${voskel_metainfo}")
set(voskel_changelog "")
foreach(release IN LISTS voskel_releases)
  string(REGEX REPLACE ".*version=\"([^\"]+)\".*" "\\1" version "${release}")
  string(REGEX REPLACE ".*date=\"([^\"]+)\".*" "\\1" date "${release}")
  execute_process(COMMAND date -u -R -d "${date}" OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND voskel_changelog
         "voskel (${version}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n\n"
         "  * Release ${version}.\n\n"
         " -- ${CPACK_PACKAGE_CONTACT}  ${stamp}\n\n")
endforeach()
string(REGEX REPLACE "\n\n$" "\n" voskel_changelog "${voskel_changelog}")
# Copied only when it changed, so that an unchanged changelog is not packed again.
file(WRITE ${voskel_packaging_dir}/changelog.Debian.new "${voskel_changelog}")
configure_file(${voskel_packaging_dir}/changelog.Debian.new ${voskel_packaging_dir}/changelog.Debian COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/org.voskel.Voskel.metainfo.xml)

foreach(pair "resources/voskel.1;voskel.1.gz" "${voskel_packaging_dir}/changelog.Debian;changelog.Debian.gz")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  add_custom_command(OUTPUT ${voskel_packaging_dir}/${compressed}
                     COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$3\"" sh ${GZIP_PROGRAM} ${source}
                             ${voskel_packaging_dir}/${compressed}
                     DEPENDS ${source} VERBATIM)
  list(APPEND voskel_compressed ${voskel_packaging_dir}/${compressed})
endforeach()
add_custom_target(voskel_packaging_docs ALL DEPENDS ${voskel_compressed})

install(FILES ${voskel_packaging_dir}/voskel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${voskel_packaging_dir}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
