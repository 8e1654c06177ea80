# The packages besides the build machine's own .deb: the .deb of a static
# cross build and the .rpm. Included before CPack, after the .deb settings.

# A cross build is packaged for its own processor. A static one loads no
# library, so there is no dependency to read from it; the glibc one's are
# read from the symbol versions it needs, as the system build's are.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL Linux)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  endif()
  if(PENSETUP_STATIC_PROGRAM)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  endif()
endif()

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP Applications/System)
set(CPACK_RPM_PACKAGE_VENDOR "the pensetup authors")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The directories of the file system, and those the shells read completions
# from, belong to those packages: this one owns its files and its own
# documents' folder only.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/doc
    /usr/share/bash-completion /usr/share/bash-completion/completions
    /usr/share/fish /usr/share/fish/vendor_completions.d
    /usr/share/zsh /usr/share/zsh/site-functions)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/rpm_layout.cmake)
set(CPACK_RPM_USER_FILELIST
    "%doc /usr/share/doc/pensetup/changelog.gz"
    "%license /usr/share/doc/pensetup/copyright")
# The build time and host are the commit's time and a fixed name, and no
# file is newer than the commit, so that a rebuild gives the same bytes.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none
%define packager ${PENSETUP_MAINTAINER}")
include(${CMAKE_CURRENT_LIST_DIR}/rpm_changelog.cmake)
pensetup_rpm_changelog(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_CURRENT_BINARY_DIR}/rpm-changelog)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_BINARY_DIR}/rpm-changelog)
