# Installing like Linux software: the programs in a folder of their own under lib/, the "orvane" launcher
# on the PATH, read-only files under share/orvane/, desktop integration in the places desktops look.
# The programs find share/orvane/ as "../../share/orvane" from their own folder, so both stay fixed here.

set(ORVANE_PROGRAM_DIR lib/orvane)
set(ORVANE_SHARE_DIR share/orvane)

# The data a new user starts from: the bundled directory, its addresses on the publisher's web site,
# so the lists are full at the first start, and a version record that lets the first update check
# fetch everything current.
set(ORVANE_DIRECTORY_SITE "http://www.orvane.example" CACHE STRING
  "The web site the shipped directory's addresses lie on: the WebSite of the shipped Servers.ini")
set(ORVANE_SEED ${CMAKE_BINARY_DIR}/defaults)
add_custom_command(OUTPUT ${ORVANE_SEED}/data/Orvane.dat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_SEED}/data
  COMMAND make_directory ${CMAKE_SOURCE_DIR}/tools/demo/directory.csv ${ORVANE_SEED}/data/Orvane.dat
          ${ORVANE_DIRECTORY_SITE}
  DEPENDS make_directory ${CMAKE_SOURCE_DIR}/tools/demo/directory.csv
  VERBATIM)
add_custom_target(orvane_seed ALL DEPENDS ${ORVANE_SEED}/data/Orvane.dat)
configure_file(assets/defaults/SysInfo.tbk.in ${ORVANE_SEED}/SysInfo.tbk @ONLY NEWLINE_STYLE CRLF)

# A build folder is a portable application folder too: the help page sits beside the programs.
configure_file(assets/help/index.html ${CMAKE_BINARY_DIR}/help/index.html COPYONLY)

install(TARGETS Orvane OVConfig OrvaneUpdate RUNTIME DESTINATION ${ORVANE_PROGRAM_DIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/launcher)
file(CREATE_LINK ../${ORVANE_PROGRAM_DIR}/Orvane ${CMAKE_BINARY_DIR}/launcher/orvane SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/launcher/orvane DESTINATION bin)

install(FILES assets/help/index.html DESTINATION ${ORVANE_SHARE_DIR}/help)
install(FILES assets/defaults/Servers.ini DESTINATION ${ORVANE_SHARE_DIR})
install(FILES ${ORVANE_SEED}/SysInfo.tbk DESTINATION ${ORVANE_SHARE_DIR}/defaults)
install(FILES ${ORVANE_SEED}/data/Orvane.dat DESTINATION ${ORVANE_SHARE_DIR}/defaults/data)

install(FILES assets/linux/orvane.desktop DESTINATION share/applications)
install(FILES assets/linux/example.orvane.Orvane.metainfo.xml DESTINATION share/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES assets/icons/orvane-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME orvane.png)
endforeach()
install(FILES assets/icons/orvane.svg DESTINATION share/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "The Orvane publisher")
set(CPACK_PACKAGE_CONTACT "The Orvane publisher <support@orvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IT portal: a directory of article and download listings with a tabbed browser")
set(CPACK_PACKAGE_DESCRIPTION "Orvane combines a tabbed web browser with a directory of web pages that list IT
articles and software downloads, each shown with the number of items its page holds. It lives in the
system tray and keeps its directory current from its publisher's server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
# The libraries the programs link are found by dpkg-shlibdeps; these are what they load at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6webenginecore6-bin, qt6-translations-l10n")
# xdg-utils: OrvaneUpdate hands a new edition to the desktop's installer through xdg-open
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-user-dirs, xdg-utils")
include(CPack)
