# cmake -DCOMMAND=<program;args> -DOUTPUT=<file> -P capture_output.cmake
# Writes the program's standard output to OUTPUT; a failing program fails the build step and
# leaves no file behind that would look up to date.
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${COMMAND} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${COMMAND} failed: ${status}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
