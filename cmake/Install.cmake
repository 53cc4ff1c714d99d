# Installed use: the program, the template vault that each user's data folder starts from, the desktop
# entry and the icon; and the Debian package made of them (cpack -G DEB).
#
# The program finds the template at <bin>/../share/ravlen/MatricaZaFiles.dat, so the prefix can be
# anywhere; it also looks in the system's data folders (/usr/share, /usr/local/share).
include(GNUInstallDirs)

install(TARGETS ravlen ravlen-vault RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${RAVLEN_APP_DIR}/MatricaZaFiles.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/ravlen)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/ravlen.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS RAVLEN_ICON_SIZES)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/ravlen-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ravlen.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/ravlen.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME ravlen)
set(CPACK_PACKAGE_VENDOR "Ravlen")
set(CPACK_PACKAGE_CONTACT "Ravlen developers <ravlen@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small password vault with a Bulgarian interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Ravlen keeps the logins of several people in one place. Each named user owns a vault of twenty slots \
(a location, a user name and a password) guarded by a master password. The vault files are scrambled, \
not encrypted, unless the sealed format is chosen: then they are encrypted under a key derived from the \
master password. Each user's data lives in their own data folder, ~/.local/share/Ravlen.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt libraries come from dpkg-shlibdeps; the font the windows are laid out in (Liberation Sans)
# and Qt's Bulgarian texts (the menus of the text boxes) are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-translations-l10n")
# Locations are opened in the desktop's web browser through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
