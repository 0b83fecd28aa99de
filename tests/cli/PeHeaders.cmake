# Reads the headers of a Windows executable or library with the MinGW
# objdump (OBJDUMP).

# pe_dump(FILE OUT): what objdump -p prints for FILE.
function(pe_dump file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file}
    RESULT_VARIABLE status OUTPUT_VARIABLE dump ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump cannot read ${file}: ${error}")
  endif()
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

# pe_expect(TEXT REGEX EXPECTED WHAT): the first group REGEX matches in TEXT
# is EXPECTED, or the check fails saying WHAT it read.
function(pe_expect text regex expected what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "objdump shows no ${what}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL expected)
    message(FATAL_ERROR "${what} is '${CMAKE_MATCH_1}', not '${expected}'")
  endif()
endfunction()

# pe_export_names(MODULE OUT): the names MODULE exports, after checking that
# it is a 32-bit x86 library whose export table names it by its file name
# and exports nothing by ordinal alone.
function(pe_export_names module out)
  pe_dump(${module} dump)
  get_filename_component(file_name ${module} NAME)
  pe_expect("${dump}" "file format ([^\n]*)\n" "pei-i386" "the file format of ${file_name}")
  pe_expect("${dump}" "\nMagic[ \t]+[0-9a-f]+[ \t]+\\(([^)]*)\\)\n" "PE32" "the image kind of ${file_name}")

  string(FIND "${dump}" "\nThe Export Tables" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${module} has no export table")
  endif()
  string(SUBSTRING "${dump}" ${start} -1 exports)
  pe_expect("${exports}" "\nName[ \t]+[0-9a-f]+ ([^\n]*)\n" "${file_name}" "the library the export table of ${file_name} names")

  # The names follow "[Ordinal/Name Pointer] Table", one "[ n] name" a line,
  # up to the first empty line.
  string(REGEX MATCH "\n\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" name_table "${exports}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${name_table}")
  set(names)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
    list(APPEND names ${name})
  endforeach()

  list(LENGTH names name_count)
  if(NOT exports MATCHES "\n[ \t]+Export Address Table[ \t]+([0-9a-f]+)\n")
    message(FATAL_ERROR "objdump shows no export count for ${module}")
  endif()
  math(EXPR address_count "0x${CMAKE_MATCH_1}")
  if(NOT address_count EQUAL name_count)
    message(FATAL_ERROR "${module} exports ${address_count} entries, ${name_count} by name: the rest by ordinal alone")
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
