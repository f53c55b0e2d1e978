# Installation under the usual prefixes (cmake --install BUILD [--prefix DIR]):
#   bin/tpx, bin/tpxtool, and beside tpx its modules bin/tpx-window.so, tpx-sound.so, tpx-speech.so,
#   tpx-media.so (cmake/tpx.cmake: tpx_add_module)
#   share/man/man1/tpx.1, tpxtool.1
#   share/doc/tpx/ (README.md and docs/*.md)
#   share/applications/tpx.desktop, share/icons/hicolor/256x256/apps/tpx.png
include(GNUInstallDirs)
foreach(program tpx tpxtool)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/tpx.1 ${CMAKE_SOURCE_DIR}/docs/man/tpxtool.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
file(GLOB tpx_docs ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${tpx_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tpx.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tpx.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

# The desktop: the script image's MIME type (shared-mime-info), the AppStream metainfo, the
# demo game (share/tpx/demo, played by `tpx /usr/share/tpx/demo`).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tpx-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME tpx.xml)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/io.github.tpx_engine.tpx.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
if(TARGET demo)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/demo/game/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tpx/demo
          FILES_MATCHING PATTERN "*.bch" PATTERN "*.bin" PATTERN "*.wmv" PATTERN "*.png")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's changelog of a native package, compressed reproducibly (no name, no time stamp).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/packaging/changelog' > '${CMAKE_BINARY_DIR}/packaging/changelog.gz'"
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(tpx_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package (cpack -G DEB, or scripts/package.sh for an optimised build): the
# libraries found by dpkg-shlibdeps, plus what the engine loads at run time (Qt's platform
# plugins, Qt's Japanese texts, the message faces).
set(CPACK_PACKAGE_NAME tpx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The TPX developers <tpx@tpx-engine.github.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for visual novels of an old Windows engine")
set(CPACK_PACKAGE_DESCRIPTION "TPX plays visual novels made for an old 32-bit Windows engine from\n the game's folder, with a game library, screenshots and the engine's texts\n in Japanese or English. Includes tpxtool, the toolkit for game files, and a\n small demo game.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic, fonts-ipafont-mincho")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tpx-engine.github.io/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/cpack_compress_man.cmake)
set(CPACK_GENERATOR DEB)
include(CPack)
