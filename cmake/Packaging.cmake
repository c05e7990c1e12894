# The Debian package, made by CPack's DEB generator (scripts/package runs it). CPack rather
# than a debian/ folder: the version, the file list and the install rules then have one source,
# this project, and dpkg-shlibdeps still computes the library dependencies from the binary.
include(GNUInstallDirs)

set(VISTREL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vistrel)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${VISTREL_DOCDIR})

# Debian's policy wants the changelog and the manual page compressed, without a time stamp; the
# changelog's version is the project's.
find_program(GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
set(VISTREL_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
set(VISTREL_MANPAGE ${CMAKE_BINARY_DIR}/vistrel.1.gz)
add_custom_command(OUTPUT ${VISTREL_CHANGELOG}
    COMMAND ${GZIP} -9n -c ${CMAKE_BINARY_DIR}/changelog > ${VISTREL_CHANGELOG}
    DEPENDS ${CMAKE_BINARY_DIR}/changelog)
add_custom_command(OUTPUT ${VISTREL_MANPAGE}
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/vistrel.1 > ${VISTREL_MANPAGE}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/vistrel.1)
add_custom_target(vistrel_package_docs ALL DEPENDS ${VISTREL_CHANGELOG} ${VISTREL_MANPAGE})
install(FILES ${VISTREL_CHANGELOG} DESTINATION ${VISTREL_DOCDIR})
install(FILES ${VISTREL_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vistrel developers <vistrel@tarnwick.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "webcam snapshot tool")
# The long description; CPack indents it and marks the empty line as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION "Vistrel shows a webcam live and takes a picture at once or after a
countdown of up to 20 seconds. It keeps the last six pictures as thumbnails,
enlarges one on a click and saves it as a JPEG. Started from the menu, it
keeps them in the Vistrel folder of the user's pictures folder.

It opens cameras through GStreamer: V4L2 devices, and cameras that PipeWire
or libcamera provide when their GStreamer plugins are installed.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VISTREL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# V4L2 cameras and MJPEG decoding come from plugins-good, conversion from plugins-base; the
# cameras of PipeWire and libcamera, and Qt's native Wayland support, where present.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pipewire, gstreamer1.0-libcamera, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
