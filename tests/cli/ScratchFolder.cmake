# scratch_folder(VARIABLE PARENT NAME): makes a new, empty folder in PARENT,
# named for NAME and unlike any other, as mkdtemp does, so that two runs of
# the tests at once never meet in one. The caller removes it when done.
function(scratch_folder variable parent name)
  file(MAKE_DIRECTORY ${parent})
  # Taking a free name and making it is one step for every test that runs.
  file(LOCK ${parent} DIRECTORY GUARD FUNCTION)
  while(TRUE)
    string(RANDOM LENGTH 12 ALPHABET abcdefghijklmnopqrstuvwxyz suffix)
    set(folder ${parent}/${name}-${suffix})
    if(NOT EXISTS ${folder})
      file(MAKE_DIRECTORY ${folder})
      set(${variable} ${folder} PARENT_SCOPE)
      return()
    endif()
  endwhile()
endfunction()
