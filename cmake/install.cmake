# cmake --install: the programs side by side in lib/ringbox/, where they
# keep their files (ringbox.dat, ringbox.par, ringbox.log, COM1), links to
# them in bin/ (none for ringbox-numbers, the helper ringbox runs), and
# the manual pages. The simulated modem is installed as
# ringbox-modemsim: bin/ is everyone's PATH, and "modemsim" names no
# program of ours there. With RINGBOX_PACKAGE the programs are stripped
# as Debian's packages are and the pages compressed.
include(GNUInstallDirs)
set(RINGBOX_PROGRAM_DIR lib/ringbox)

# The installed name of a program built as `name`.
function(ringbox_install_name name out)
  if(name STREQUAL modemsim)
    set(${out} ringbox-modemsim PARENT_SCOPE)
  else()
    set(${out} ${name} PARENT_SCOPE)
  endif()
endfunction()

set(ringbox_installed)
foreach(target ringbox telbook modemsim ringbox_numbers)
  if(TARGET ${target})
    list(APPEND ringbox_installed ${target})
  endif()
endforeach()

# The pages under their installed names, and every mention of a renamed
# program in them (the SEE ALSO of the others too).
set(page_dir ${CMAKE_BINARY_DIR}/man)
set(page_files)
foreach(target ${ringbox_installed})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  ringbox_install_name(${name} installed)
  if(EXISTS ${CMAKE_SOURCE_DIR}/man/${name}.1)
    set(page ${page_dir}/${installed}.1)
    set(commands COMMAND sed -e "s/\\bmodemsim\\b/ringbox-modemsim/g" -e "s/^\\.TH MODEMSIM /.TH RINGBOX-MODEMSIM /"
                 ${CMAKE_SOURCE_DIR}/man/${name}.1 > ${page})
    if(RINGBOX_PACKAGE)  # compressed as Debian keeps them, without a time stamp
      list(APPEND commands COMMAND gzip -9nf ${page})
      string(APPEND page .gz)
    endif()
    add_custom_command(OUTPUT ${page} COMMAND ${CMAKE_COMMAND} -E make_directory ${page_dir} ${commands}
                       DEPENDS ${CMAKE_SOURCE_DIR}/man/${name}.1 VERBATIM)
    list(APPEND page_files ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  set(file \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RINGBOX_PROGRAM_DIR}/${installed})
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${RINGBOX_PROGRAM_DIR} RENAME ${installed})
  if(RINGBOX_PACKAGE)  # as dh_strip does
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                  \"${file}\" COMMAND_ERROR_IS_FATAL ANY)")
  endif()
  if(target STREQUAL ringbox_numbers)  # the helper ringbox runs for numbers: nobody runs it by hand
    continue()
  endif()
  file(RELATIVE_PATH link_target /${CMAKE_INSTALL_BINDIR} /${RINGBOX_PROGRAM_DIR}/${installed})
  install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bindir}\")
    message(STATUS \"Installing: \${bindir}/${installed} -> ${link_target}\")
    file(CREATE_LINK \"${link_target}\" \"\${bindir}/${installed}\" SYMBOLIC)
  ")
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${page_files})
# The tmux plugin (resident/ringbox.tmux.in), in a plugin directory of its own.
if(TARGET ringbox)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/package/ringbox.tmux DESTINATION ${CMAKE_INSTALL_DATADIR}/tmux-plugins/ringbox)
endif()
