# Lists the module's defined dynamic symbols and compares them with the three
# it may export.
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${MODULE}
  RESULT_VARIABLE status OUTPUT_VARIABLE listing)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " .*" "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
if(NOT names STREQUAL "MApiVersion;initializePlugin;uninitializePlugin")
  message(FATAL_ERROR "the module exports: ${names}")
endif()
