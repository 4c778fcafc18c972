# Installing and packaging. Linux: programs, desktop entry, icon, and a Debian package whose
# postinst gives trovik the raw-socket capability. Windows: a zip of both programs and a README.

set(TROVIK_PACKAGE_VERSION 0.0.60)  # the "60" of the version text; Debian needs a leading digit

install(TARGETS trovik trovik-noadmin RUNTIME DESTINATION bin)

if(WIN32)
  if(TROVIK_MANIFEST_ARCH STREQUAL "amd64")
    set(TROVIK_ZIP_ARCH x64)
  else()
    set(TROVIK_ZIP_ARCH x86)
  endif()
  set(TROVIK_ZIP_NAME trovik-${TROVIK_PACKAGE_VERSION}-windows-${TROVIK_ZIP_ARCH})
  set(TROVIK_ZIP_DIR ${CMAKE_BINARY_DIR}/zip/${TROVIK_ZIP_NAME})
  # Windows users open README.txt with Notepad: CRLF line ends.
  configure_file(${CMAKE_SOURCE_DIR}/packaging/README-windows.txt ${TROVIK_ZIP_DIR}/README.txt
    NEWLINE_STYLE CRLF)
  add_custom_target(zip
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:trovik> $<TARGET_FILE:trovik-noadmin> ${TROVIK_ZIP_DIR}/
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/${TROVIK_ZIP_NAME}.zip
    COMMAND ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${TROVIK_ZIP_NAME}.zip --format=zip ${TROVIK_ZIP_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
    DEPENDS trovik trovik-noadmin
    COMMENT "Packing ${TROVIK_ZIP_NAME}.zip"
    VERBATIM)
  return()
endif()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/trovik.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/trovik.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/trovik-48.png DESTINATION share/icons/hicolor/48x48/apps
  RENAME trovik.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trovik)
set(CPACK_PACKAGE_VERSION ${TROVIK_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "trovik developers <trovik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live network-latency monitor (ICMP echo and HTTP HEAD)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "live network-latency monitor (ICMP echo and HTTP HEAD)
 trovik probes targets every 20 ms and draws each round trip in one OpenGL window:
 a bar graph per target with average and deviation lines, statistics and a histogram.
 trovik uses raw ICMP sockets (the package gives it cap_net_raw); trovik-noadmin uses
 ICMP datagram sockets, open to the groups in net.ipv4.ping_group_range.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# libcap2-bin brings setcap for the postinst, libcap2 the library the programs give up their
# rights with; the shared-library list is added by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libgl1, libcap2, libcap2-bin, libssl3, libunibreak1")
find_program(TROVIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TROVIK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(TROVIK_INSTALLED_TROVIK /usr/bin/trovik)
configure_file(${CMAKE_SOURCE_DIR}/packaging/postinst.in ${CMAKE_BINARY_DIR}/debian/postinst
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
