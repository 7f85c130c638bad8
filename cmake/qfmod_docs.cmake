# qfmod's manual page and bash completion, written by qfmod itself from the command line its
# --help describes, and the GNU Radio Companion description of the Python block, from the
# schemes' rows; into build/share/ where they sit as they will be installed.
if(NOT TARGET qfmod)
  return()
endif()

function(qf_qfmod_document output flag)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DCOMMAND=$<TARGET_FILE:qfmod>;${flag}" -DOUTPUT=${output}
      -P ${PROJECT_SOURCE_DIR}/cmake/capture_output.cmake
    DEPENDS qfmod ${PROJECT_SOURCE_DIR}/cmake/capture_output.cmake
    COMMENT "Writing ${output}"
    VERBATIM)
endfunction()

set(QF_MAN_PAGE ${CMAKE_BINARY_DIR}/share/man/man1/qfmod.1)
set(QF_BASH_COMPLETION ${CMAKE_BINARY_DIR}/share/bash-completion/completions/qfmod)
qf_qfmod_document(${QF_MAN_PAGE} --print-man-page)
qf_qfmod_document(${QF_BASH_COMPLETION} --print-bash-completion)
set(QF_GRC_BLOCK ${CMAKE_BINARY_DIR}/share/gnuradio/grc/blocks/quarnelflux_modulator.block.yml)
qf_qfmod_document(${QF_GRC_BLOCK} --print-grc-block)
add_custom_target(qfmod_docs ALL DEPENDS ${QF_MAN_PAGE} ${QF_BASH_COMPLETION} ${QF_GRC_BLOCK})
