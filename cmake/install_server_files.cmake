# Run at install time (see QuorlexInstall.cmake): writes the activation files and the
# systemd unit with the server's installed path.
set(QUORLEX_SERVER_INSTALLED "${CMAKE_INSTALL_PREFIX}/${QUORLEX_BINDIR}/quorlex-server")

function(quorlex_install_configured template dir name)
  if(IS_ABSOLUTE "${dir}")
    set(target "$ENV{DESTDIR}${dir}/${name}")
  else()
    set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}/${name}")
  endif()
  message(STATUS "Installing: ${target}")
  configure_file("${QUORLEX_SOURCE_DIR}/data/${template}" "${target}" @ONLY)
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

quorlex_install_configured(Quorlex.clsMahaInterface.service.in "${QUORLEX_DBUS_DIR}/services" Quorlex.clsMahaInterface.service)
quorlex_install_configured(Quorlex.clsMahaInterface.system-service.in "${QUORLEX_DBUS_DIR}/system-services" Quorlex.clsMahaInterface.service)
quorlex_install_configured(quorlex-server.service.in "${QUORLEX_SYSTEMD_UNIT_DIR}" quorlex-server.service)
