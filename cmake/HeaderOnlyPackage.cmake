# skintint_find_header_only(PACKAGE TARGET HEADER_FOLDER [find_package args])
#
# Finds a header-only package. A cross build uses the build machine's copy:
# its headers need no target libraries. Its target would put the build
# machine's whole include folder (and so its C library) in front of the
# cross compiler's own, so the target is pointed at a folder that holds
# only the package's headers instead.
function(skintint_find_header_only package target header_folder)
  find_package(${package} ${ARGN} REQUIRED CMAKE_FIND_ROOT_PATH_BOTH)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  get_target_property(include_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(staged ${PROJECT_BINARY_DIR}/header-only/${package})
  foreach(dir IN LISTS include_dirs)
    if(EXISTS ${dir}/${header_folder})
      file(MAKE_DIRECTORY ${staged})
      file(CREATE_LINK ${dir}/${header_folder} ${staged}/${header_folder} SYMBOLIC)
      set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${package}: no ${header_folder}/ in ${include_dirs}")
endfunction()
