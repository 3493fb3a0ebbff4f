# cmake --install: the programs side by side in lib/ringbox/, where they
# keep their files (ringbox.dat, ringbox.par, ringbox.log, COM1), links to
# them in bin/, and the manual pages.
include(GNUInstallDirs)
set(RINGBOX_PROGRAM_DIR lib/ringbox)

set(ringbox_installed)
foreach(target ringbox telbook modemsim)
  if(TARGET ${target})
    list(APPEND ringbox_installed ${target})
  endif()
endforeach()

# The helper ringbox runs for numbers written today, beside it (no link
# in bin/: nobody runs it by hand).
if(TARGET ringbox_numbers)
  install(TARGETS ringbox_numbers RUNTIME DESTINATION ${RINGBOX_PROGRAM_DIR})
endif()

foreach(target ${ringbox_installed})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${RINGBOX_PROGRAM_DIR})
  file(RELATIVE_PATH link_target /${CMAKE_INSTALL_BINDIR} /${RINGBOX_PROGRAM_DIR}/${name})
  install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bindir}\")
    message(STATUS \"Installing: \${bindir}/${name} -> ${link_target}\")
    file(CREATE_LINK \"${link_target}\" \"\${bindir}/${name}\" SYMBOLIC)
  ")
  if(EXISTS ${CMAKE_SOURCE_DIR}/man/${name}.1 AND NOT RINGBOX_PACKAGE)  # the package's are compressed
    install(FILES ${CMAKE_SOURCE_DIR}/man/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
# The tmux plugin (resident/ringbox.tmux.in), in a plugin directory of its own.
if(TARGET ringbox)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/package/ringbox.tmux DESTINATION ${CMAKE_INSTALL_DATADIR}/tmux-plugins/ringbox)
endif()
