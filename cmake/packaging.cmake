# The installed documentation and the Debian package (cpack -G DEB).
#
#   <prefix>/share/man/man1/tessaravault.1.gz   the manual page, gzipped
#   <prefix>/share/doc/tessaravault/            copyright, changelog.gz,
#                                               changelog.Debian.gz and
#                                               examples/sample.zoz
#
# The package is named as Debian names its own files,
# tessaravault_<version>-<release>_<arch>.deb; its version is the project's
# version, the one the banner and --version show.  Its dependencies are
# computed from the binary (dpkg-shlibdeps), with versions.

# The address is the one the project's commits are made with.
set(TV_PACKAGE_MAINTAINER "Tessaravault maintainers <maintainers@users.noreply.c-seed-fe5e363f.example>"
    CACHE STRING "Maintainer of the Debian package: name <address>")
set(TV_PACKAGE_RELEASE 1 CACHE STRING "Release number of the Debian package")

find_program(TV_GZIP gzip)

# gzip -9n: no name and no time stamp in the file, so the same input always
# gives the same bytes.
function(tv_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TV_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(tv_doc_dir ${CMAKE_BINARY_DIR}/doc)
set(tv_share_doc share/doc/tessaravault)
file(MAKE_DIRECTORY ${tv_doc_dir})

# The Debian changelog: one entry for this version, dated by the upstream
# changelog so that the build does not depend on the day it runs.
file(TIMESTAMP ${PROJECT_SOURCE_DIR}/doc/changelog tv_changelog_date
     "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.Debian.in
               ${tv_doc_dir}/changelog.Debian @ONLY)

if(TV_GZIP)
  tv_gzip(${PROJECT_SOURCE_DIR}/doc/tessaravault.1 ${tv_doc_dir}/tessaravault.1.gz)
  tv_gzip(${PROJECT_SOURCE_DIR}/doc/changelog ${tv_doc_dir}/changelog.gz)
  tv_gzip(${tv_doc_dir}/changelog.Debian ${tv_doc_dir}/changelog.Debian.gz)
  add_custom_target(tv_docs ALL DEPENDS ${tv_doc_dir}/tessaravault.1.gz ${tv_doc_dir}/changelog.gz
                                        ${tv_doc_dir}/changelog.Debian.gz)
  install(FILES ${tv_doc_dir}/tessaravault.1.gz DESTINATION share/man/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${tv_doc_dir}/changelog.gz
                ${tv_doc_dir}/changelog.Debian.gz
          DESTINATION ${tv_share_doc})
else()
  # Without gzip everything goes as it is: fine for an install, not for a
  # Debian package.
  message(STATUS "gzip not found: the manual page and changelogs are installed uncompressed")
  install(FILES ${PROJECT_SOURCE_DIR}/doc/tessaravault.1 DESTINATION share/man/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${PROJECT_SOURCE_DIR}/doc/changelog
                ${tv_doc_dir}/changelog.Debian
          DESTINATION ${tv_share_doc})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/sample.zoz DESTINATION ${tv_share_doc}/examples)

set(CPACK_PACKAGE_NAME tessaravault)
set(CPACK_PACKAGE_VENDOR "Tessaravault")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode shell for a tree of keyed records in one file")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TV_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary is the first line of the package's description; this is the
# rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tessaravault keeps a small database in one container file: a tree of named
entries, each holding keyed records of numbers, texts or file contents.
It is worked at a prompt with a one-row line editor, or from scripts.")
include(CPack)
