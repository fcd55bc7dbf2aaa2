# The .deb of the Linux build, made by CPack's Debian generator (scripts/package
# runs it): the same files as the Linux archive, under /usr, depending on Debian's
# own SDL2, zstd and C++ runtime packages as dpkg-shlibdeps finds them, never on
# bundled copies.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veld)
set(CPACK_PACKAGE_VENDOR "the Veld developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "plug-ins for N64 emulators of the classic plug-in interface, and their host")
set(CPACK_PACKAGE_DESCRIPTION "Audio plug-ins (rsp00 and extended command sets), the Adaptoid
input plug-in, and veld-host, which loads them as an emulator does.")
set(CPACK_PACKAGE_VERSION ${VELD_VERSION})
# Between releases 0.1-42-g1a2b3c4 becomes 0.1+42.g1a2b3c4: later than 0.1 and
# earlier than the next release, by Debian's ordering.
string(REGEX REPLACE "^([^-]+)-([0-9]+)-(g[0-9a-f]+)$" "\\1+\\2.\\3" _deb_version ${VELD_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${_deb_version})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Veld developers")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
