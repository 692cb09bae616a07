# Debian package: the program as /usr/bin/mirelo-cap-solveo with its menu entry,
# icons, AppStream data, manual page and Debian documentation. Built by scripts/paquet.
set(MIRELO_ID com.mirelo.cap-solveo)  # the application id (host/src/window/contexte_application.cpp)
set(MIRELO_PAQUET mirelo-cap-solveo)
set(MIRELO_DATE_VERSION 2026-12-14)   # release date of this version (AppStream, changelog)
set(MIRELO_MAINTENEUR "MIRELO <contact@mirelo.app>" CACHE STRING "Maintainer of the Debian package")
set(MIRELO_PAQUET_SRC "${CMAKE_CURRENT_SOURCE_DIR}/packaging")
set(MIRELO_PAQUET_GEN "${CMAKE_BINARY_DIR}/paquet")

# The same program as build/mirelo, linked under its installed name so that the
# install rules can strip it; built only for the package.
add_executable(${MIRELO_PAQUET} EXCLUDE_FROM_ALL host/src/main.cpp)
target_link_libraries(${MIRELO_PAQUET} PRIVATE mirelo_fenetre mirelo_navigateur mirelo_actifs)
add_dependencies(${MIRELO_PAQUET} mirelo-vue-web)

# Texts that carry the version or the release date.
execute_process(COMMAND date -u -R -d "${MIRELO_DATE_VERSION}"
                OUTPUT_VARIABLE MIRELO_DATE_VERSION_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${MIRELO_PAQUET_SRC}/${MIRELO_ID}.metainfo.xml.in
               ${MIRELO_PAQUET_GEN}/${MIRELO_ID}.metainfo.xml @ONLY)
configure_file(${MIRELO_PAQUET_SRC}/${MIRELO_PAQUET}.1.in ${MIRELO_PAQUET_GEN}/${MIRELO_PAQUET}.1 @ONLY)
configure_file(${MIRELO_PAQUET_SRC}/changelog.in ${MIRELO_PAQUET_GEN}/changelog @ONLY)

# Debian wants the manual page and the changelog compressed, without a timestamp.
foreach(texte ${MIRELO_PAQUET}.1 changelog)
  add_custom_command(OUTPUT ${MIRELO_PAQUET_GEN}/${texte}.gz
    COMMAND gzip -9nkf ${MIRELO_PAQUET_GEN}/${texte}
    DEPENDS ${MIRELO_PAQUET_GEN}/${texte})
  list(APPEND MIRELO_PAQUET_GZ ${MIRELO_PAQUET_GEN}/${texte}.gz)
endforeach()
add_custom_target(mirelo-paquet-textes DEPENDS ${MIRELO_PAQUET_GZ})
add_dependencies(${MIRELO_PAQUET} mirelo-paquet-textes)

# cpack builds only what the package holds (scripts/paquet builds it), not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS ${MIRELO_PAQUET} RUNTIME DESTINATION bin)
# The web view's module, where the program looks for it from bin/ (host/src/window/gtk/fenetre_gtk.cpp).
install(TARGETS mirelo-vue-web LIBRARY DESTINATION ${MIRELO_DOSSIER_MODULES}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# strip keeps the compiler's version note (.comment); Debian's packages drop it.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(binaire bin/${MIRELO_PAQUET} ${MIRELO_DOSSIER_MODULES}/mirelo-vue-web.so)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binaire}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
install(FILES ${MIRELO_PAQUET_SRC}/${MIRELO_ID}.desktop DESTINATION share/applications)
install(FILES ${MIRELO_PAQUET_GEN}/${MIRELO_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(taille 256 512)
  install(FILES assets/medias/logos/logo-cap-solveo-${taille}.png
          DESTINATION share/icons/hicolor/${taille}x${taille}/apps RENAME ${MIRELO_ID}.png)
endforeach()
install(FILES assets/medias/logos/logo-cap-solveo-hdr.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${MIRELO_ID}.svg)
install(FILES ${MIRELO_PAQUET_GEN}/${MIRELO_PAQUET}.1.gz DESTINATION share/man/man1)
install(FILES ${MIRELO_PAQUET_SRC}/copyright ${MIRELO_PAQUET_GEN}/changelog.gz
        DESTINATION share/doc/${MIRELO_PAQUET})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${MIRELO_PAQUET})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # mirelo-cap-solveo_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIRELO_MAINTENEUR}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.mirelo.app/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the shared libraries' packages, found by dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)  # xdg-open opens saved files and links
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "manage large life projects offline")
# CPack writes the summary as the synopsis line and indents these lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "MIRELO Cap Solveo helps one person manage large life projects (a house, a
wedding, a business, a move abroad, studies): objectives, stages and
milestones, budget and expenses, providers and contracts, procedures and
savings. Its data stays on the computer; the work can be shared with
collaborators' browsers over the local network.

The user interface is in French.")
include(CPack)
