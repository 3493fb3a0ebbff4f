# The Debian package, made by CPack's DEB generator from what
# `cmake --install` lays out with prefix /usr (configure with
# -DRINGBOX_PACKAGE=ON, then `cpack -G DEB`): the programs in
# /usr/lib/ringbox/, links in /usr/bin/, the manual pages compressed, the
# copyright and changelog, the tel: handler. The programs are linked
# statically, so dpkg-shlibdeps finds no library to depend on.
include(GNUInstallDirs)
set(doc ${CMAKE_INSTALL_DATADIR}/doc/ringbox)

# Compressed as Debian keeps them, without a time stamp.
set(gz_files)
foreach(src man/ringbox.1 man/telbook.1 man/modemsim.1 package/changelog)
  get_filename_component(name ${src} NAME)
  set(gz ${CMAKE_BINARY_DIR}/package/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/${src} > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/${src} VERBATIM)
  list(APPEND gz_files ${gz})
endforeach()
add_custom_target(package_files ALL DEPENDS ${gz_files})
foreach(name ringbox telbook modemsim)
  install(FILES ${CMAKE_BINARY_DIR}/package/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz package/copyright DESTINATION ${doc})
install(FILES package/ringbox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ringbox)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ringbox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The ringbox developers <ringbox@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "resident telephone dialer for text terminals")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "ringbox stays resident around your shell and pops up over any program on\n"
  "Alt-Shift-D: it finds the telephone numbers on the screen, or shows your\n"
  "phone book, and dials through an AT-command modem. telbook edits the phone\n"
  "book and the communication settings; ringbox dial dials a number or a\n"
  "tel: link. Each user keeps the files in ~/.local/share/ringbox.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
