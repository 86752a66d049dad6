# The client's place on the desktop: launcher entry, icons, AppStream metadata
# and, on request, a system-wide autostart entry. Included by the top-level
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
