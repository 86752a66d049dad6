# The client's place on the desktop: launcher entry, icons, AppStream metadata
# a manual page, the fonts' licence, an autostart entry for users to copy and,
# on request, a system-wide autostart entry. Included by the top-level
# CMakeLists.txt after GNUInstallDirs.

set(brisquel_app_id app.brisquel.desktop)

option(BRISQUEL_INSTALL_AUTOSTART
  "Install an autostart entry that starts brisquel in the background at login" OFF)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/${brisquel_app_id}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${brisquel_app_id}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Each rendered icon goes in under the application id, at its pixel size.
set(brisquel_icons
  32x32.png=32x32
  128x128.png=128x128
  128x128@2x.png=256x256
  icon.png=512x512)
foreach(entry IN LISTS brisquel_icons)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 source)
  list(GET parts 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${source}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
    RENAME ${brisquel_app_id}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/brisquel.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${brisquel_app_id}.svg)

# Relative to the prefix unless CMAKE_INSTALL_SYSCONFDIR is absolute; a system
# install with prefix /usr passes -DCMAKE_INSTALL_SYSCONFDIR=/etc so the entry
# lands in /etc/xdg/autostart, where sessions look for it.
if(BRISQUEL_INSTALL_AUTOSTART)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/autostart/${brisquel_app_id}.desktop
    DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart)
endif()

# The same entry for any user to copy into ~/.config/autostart: installed
# always, enabled for no one.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/autostart/${brisquel_app_id}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/brisquel)

# The fonts built into the executable travel with their licence.
install(FILES ${CMAKE_SOURCE_DIR}/assets/fonts/Inter-LICENSE.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page, with this build's version, release date, service address
# and installed paths filled in. The date is the one the metainfo gives this
# version's release.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/${brisquel_app_id}.metainfo.xml brisquel_release
  REGEX "<release version=\"${PROJECT_VERSION}\" date=\"[0-9-]+\"")
if(NOT brisquel_release)
  message(FATAL_ERROR "the metainfo names no release ${PROJECT_VERSION} with a date")
endif()
string(REGEX REPLACE ".* date=\"([0-9-]+)\".*" "\\1" BRISQUEL_RELEASE_DATE "${brisquel_release}")
set(BRISQUEL_AUTOSTART_COPY
  ${CMAKE_INSTALL_FULL_DATADIR}/brisquel/${brisquel_app_id}.desktop)
configure_file(${CMAKE_CURRENT_LIST_DIR}/brisquel.1.in ${CMAKE_BINARY_DIR}/brisquel.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/brisquel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
