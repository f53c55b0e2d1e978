# Installation under the usual prefixes (cmake --install BUILD [--prefix DIR]):
#   bin/tpx, bin/tpxtool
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
