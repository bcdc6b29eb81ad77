# The Debian package (cpack -G DEB, see scripts/package). Its install prefix is
# /opt/quorlex; the settings file and LOGS there are links into /etc and /var/log made
# by the package's maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorlex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorlex maintainers <maintainers@quorlex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "automation server for a chassis dynamometer")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorlex drives a chassis dynamometer's controller over a serial line and
offers it to inspection programs on D-Bus. The package holds the server, the
operator tool quorlexctl, the controller simulator quorlex-sim and the client
library.")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/quorlex)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus, adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/data/package/postinst
  ${CMAKE_SOURCE_DIR}/data/package/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
