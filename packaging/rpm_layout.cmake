# Run by cpack once it has installed the files to pack, for every package:
# the .rpm has the zsh completion where Fedora's zsh reads it, which Debian's
# does not.
if(CPACK_GENERATOR STREQUAL "RPM")
  set(share "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/zsh")
  file(MAKE_DIRECTORY "${share}/site-functions")
  file(RENAME "${share}/vendor-completions/_pensetup" "${share}/site-functions/_pensetup")
  file(REMOVE_RECURSE "${share}/vendor-completions")
endif()
