# Install rules. `cmake --install build --prefix P` lays out a prefix as Debian does:
#   P/bin/qfmod
#   P/lib/quarnelflux.so, P/lib/libqfhost.so   (qfmod loads ../lib/quarnelflux.so beside
#                                               itself, so the prefix can be moved)
#   P/lib/python3/dist-packages/quarnelflux/   (the Python package, using the two above)
#   P/share/man/man1/qfmod.1
#   P/share/bash-completion/completions/qfmod
#   P/share/gnuradio/grc/blocks/quarnelflux_modulator.block.yml
# `cmake --install build --component python` installs, instead, a self-contained Python
# package (the module and the host library in quarnelflux/lib/) into QF_PYTHON_INSTALL_DIR;
# a whole install leaves that component out.

if(TARGET qfmod)
  install(TARGETS qfmod RUNTIME DESTINATION bin COMPONENT runtime)
  install(FILES ${QF_MAN_PAGE} DESTINATION share/man/man1 COMPONENT man)
  install(FILES ${QF_BASH_COMPLETION} DESTINATION share/bash-completion/completions
    COMPONENT completion)
endif()
install(TARGETS quarnelflux qfhost LIBRARY DESTINATION lib COMPONENT runtime)

if(TARGET quarnelflux_python)
  set(QF_PYTHON_PACKAGE_SOURCE ${PROJECT_SOURCE_DIR}/python/quarnelflux)

  # Files and extension of the package, into `destination`/quarnelflux.
  function(qf_install_python_package destination component)
    install(TARGETS quarnelflux_python
      LIBRARY DESTINATION ${destination}/quarnelflux COMPONENT ${component} ${ARGN})
    install(DIRECTORY ${QF_PYTHON_PACKAGE_SOURCE}/ DESTINATION ${destination}/quarnelflux
      COMPONENT ${component} ${ARGN}
      FILES_MATCHING PATTERN "*.py"
      # Caches, and what an editable pip install puts into the source folder.
      PATTERN "__pycache__" EXCLUDE PATTERN "lib" EXCLUDE)
  endfunction()

  qf_install_python_package(lib/python3/dist-packages dist-packages)

  # The GNU Radio Companion description of quarnelflux.gr.modulator, which qfmod writes at
  # build time, where a GNU Radio of the same prefix looks for block descriptions
  # (scripts/test.sh copies it to the user's ~/.grc_gnuradio as well).
  if(TARGET qfmod)
    include(GNUInstallDirs)
    install(FILES ${QF_GRC_BLOCK}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/gnuradio/grc/blocks COMPONENT grc)
  endif()

  execute_process(
    COMMAND ${Python3_EXECUTABLE} -m site --user-site
    OUTPUT_VARIABLE QF_USER_SITE OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(QF_PYTHON_INSTALL_DIR ${QF_USER_SITE} CACHE PATH
    "Where `cmake --install <build> --component python` puts the package quarnelflux")
  qf_install_python_package(${QF_PYTHON_INSTALL_DIR} python EXCLUDE_FROM_ALL)
  install(TARGETS quarnelflux qfhost
    LIBRARY DESTINATION ${QF_PYTHON_INSTALL_DIR}/quarnelflux/lib COMPONENT python EXCLUDE_FROM_ALL)
endif()
