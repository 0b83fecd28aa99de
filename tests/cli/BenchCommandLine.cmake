# Runs a benchmark program (PROGRAM, a list: an interpreter may come before
# the script), named NAME in its messages, in a new folder of its own in
# SCRATCH, and checks that --help and -h print its usage on standard output,
# exit 0 and write nothing, and that --no-such-option and BAD (arguments
# with a bad value) each exit 2 with one line on standard error that names
# the program, writing nothing. The folder is removed when all pass and
# kept when one fails.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ScratchFolder.cmake)

scratch_folder(folder ${SCRATCH} bench-${NAME})
set(faults)
# run(ARGUMENTS EXIT code STDOUT regex STDERR regex)
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 run "" "EXIT;STDOUT;STDERR" "ARGUMENTS")
  execute_process(COMMAND ${PROGRAM} ${run_ARGUMENTS} WORKING_DIRECTORY ${folder}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(GLOB written ${folder}/*)
  set(fault)
  if(NOT status STREQUAL run_EXIT)
    set(fault "exit ${status}, not ${run_EXIT}")
  elseif(NOT out MATCHES "${run_STDOUT}")
    set(fault "stdout does not match '${run_STDOUT}'")
  elseif(NOT err MATCHES "${run_STDERR}")
    set(fault "stderr does not match '${run_STDERR}'")
  elseif(written)
    set(fault "it wrote ${written}")
    file(REMOVE_RECURSE ${written})
  endif()
  if(fault)
    string(SUBSTRING "${out}" 0 2000 out)
    # Appended as text: the output may hold semicolons.
    string(APPEND faults "${NAME} ${run_ARGUMENTS}: ${fault}\n--- stdout ---\n${out}--- stderr ---\n${err}\n")
    set(faults "${faults}" PARENT_SCOPE)
  endif()
endfunction()

foreach(help --help -h)
  run(ARGUMENTS ${help} EXIT 0 STDOUT "[Uu]sage:" STDERR "^$")
endforeach()
# One line naming the program (Google Benchmark names it by its path).
set(one_line "^[^\n]*${NAME}[^\n]*\n$")
run(ARGUMENTS --no-such-option EXIT 2 STDOUT "^$" STDERR "${one_line}")
run(ARGUMENTS ${BAD} EXIT 2 STDOUT "^$" STDERR "${one_line}")

if(faults)
  message(FATAL_ERROR "${faults}(the folder is kept: ${folder})")
endif()
file(REMOVE_RECURSE ${folder})
