# The Debian package, made by CPack's DEB generator from what
# `cmake --install` lays out with prefix /usr (configure with
# -DRINGBOX_PACKAGE=ON, then `cpack -G DEB`): the programs in
# /usr/lib/ringbox/, links in /usr/bin/, the manual pages compressed, the
# copyright and changelog, the tel: handler. ringbox is linked statically;
# dpkg-shlibdeps finds what the others need. Included before anything is
# built: everything is compiled and linked with Debian's hardening flags.
include(GNUInstallDirs)

# dpkg-buildflags' flags with every hardening feature (bindnow too), as a
# package's build gets them; the build type's own come after them.
set(ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND dpkg-buildflags --get ${kind} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE deb_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed: the package is built on Debian (dpkg-dev)")
  endif()
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${deb_CPPFLAGS} ${deb_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${deb_LDFLAGS}")
message(STATUS "Debian's build flags: ${deb_CPPFLAGS} ${deb_CXXFLAGS} ${deb_LDFLAGS}")

set(doc ${CMAKE_INSTALL_DATADIR}/doc/ringbox)
set(changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/package/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/package/changelog VERBATIM)
add_custom_target(package_files ALL DEPENDS ${changelog})
install(FILES ${changelog} package/copyright DESTINATION ${doc})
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
include(CPack)
