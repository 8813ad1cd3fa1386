# What `cmake --install` puts where, and the Debian package CPack makes of it.
#
#   bin/orbivanta-player, bin/orbivanta, bin/orbivanta-thumbnailer
#   lib[/<multiarch>]/orbivanta/libconvert.so     private: found through the programs' RUNPATH
#   share/orbivanta/samples/                       the sample panorama
#   share/applications/orbivanta-player.desktop    menu entry and file associations
#   share/metainfo/org.orbivanta.Player.metainfo.xml software-centre description
#   share/icons/hicolor/NxN/apps/                  the application icon
#   share/thumbnailers/orbivanta.thumbnailer       file-manager previews
#   share/man/man1/                                manual pages
#
# The skin images and the translations are compiled into the player, so nothing of them has to be
# found at run time. Only the programs and the library are built; everything else is installed as it
# is in resources/.
include(GNUInstallDirs)

set(ORBI_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/orbivanta)
# The programs find libconvert.so relative to themselves, so an installed tree can be moved (a
# prefix in the home folder, an unpacked .deb) and still finds its own library, never another one.
file(RELATIVE_PATH ORBI_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/orbivanta)
set(ORBI_INSTALL_RPATH "$ORIGIN/${ORBI_BIN_TO_LIB}")

set(ORBI_INSTALLED_PROGRAMS "")
foreach(program orbivanta-player orbivanta orbivanta-thumbnailer)
    if(TARGET ${program})
        # The player loads libconvert.so with dlopen, which searches the caller's RUNPATH too.
        set_target_properties(${program} PROPERTIES INSTALL_RPATH "${ORBI_INSTALL_RPATH}")
        list(APPEND ORBI_INSTALLED_PROGRAMS ${program})
    endif()
endforeach()
install(TARGETS ${ORBI_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS convert LIBRARY DESTINATION ${ORBI_PRIVATE_LIBDIR} NAMELINK_SKIP)

set(ORBI_RES ${PROJECT_SOURCE_DIR}/resources)
install(FILES ${ORBI_RES}/samples/sample-panorama.jpg DESTINATION ${CMAKE_INSTALL_DATADIR}/orbivanta/samples)
install(FILES ${ORBI_RES}/desktop/orbivanta-player.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ORBI_RES}/desktop/org.orbivanta.Player.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${ORBI_RES}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
if(TARGET orbivanta-thumbnailer)
    install(FILES ${ORBI_RES}/desktop/orbivanta.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
endif()
foreach(page orbivanta-player orbivanta orbivanta-thumbnailer)
    if(TARGET ${page})
        install(FILES ${ORBI_RES}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endforeach()

# --- Debian package: `cpack -G DEB` in the build folder (or `cmake --build build --target package`).
# Depends: the libraries the programs link, as dpkg-shlibdeps finds them, plus the packages they load
# at run time or need besides, which scripts/packages.txt lists under "# Run time".
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/packages.txt ORBI_PACKAGE_LINES)
set(ORBI_RUNTIME_PACKAGES "")
set(in_runtime FALSE)
foreach(line IN LISTS ORBI_PACKAGE_LINES)
    string(STRIP "${line}" line)
    if(line MATCHES "^#")
        if(line MATCHES "^# *Run time")
            set(in_runtime TRUE)
        else()
            set(in_runtime FALSE)
        endif()
    elseif(in_runtime AND NOT line STREQUAL "")
        list(APPEND ORBI_RUNTIME_PACKAGES ${line})
    endif()
endforeach()
if(NOT ORBI_RUNTIME_PACKAGES)
    message(FATAL_ERROR "scripts/packages.txt has no \"# Run time\" section: the package would miss libVLC")
endif()
list(JOIN ORBI_RUNTIME_PACKAGES ", " ORBI_RUNTIME_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbivanta-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orbivanta Player developers")
set(CPACK_PACKAGE_CONTACT "Orbivanta Player developers <orbivanta-player@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "360° panorama player and fisheye stitcher")
set(CPACK_PACKAGE_DESCRIPTION
    "Plays 360-degree panoramic video and photos in an interactive view (sphere, tile, little planet, \
half-ball, in-dome, layer, flat) and stitches raw one- or two-lens fisheye camera footage into \
equirectangular panoramas, from the window or with the orbivanta command-line tool. A thumbnailer \
gives camera files and panoramas recognisable previews in the file manager.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libconvert.so is the package's own private library, not a system one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${ORBI_RUNTIME_DEPENDS}")
set(CPACK_STRIP_FILES ON)
include(CPack)
