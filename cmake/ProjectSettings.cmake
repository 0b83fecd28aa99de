# Settings shared by the project's own targets. Nothing here is forced on
# third-party code: each target opts in through skintint_configure_target.

include(${CMAKE_CURRENT_LIST_DIR}/HeaderOnlyPackage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
skintint_find_header_only(nlohmann_json nlohmann_json::nlohmann_json nlohmann 3)
skintint_find_header_only(CLI11 CLI11::CLI11 CLI)
# zlib, for compressed FBX arrays; linked statically into a Windows build,
# whose programs carry no DLLs but the host's own.
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
if(SKINTINT_WITH_ASSETS)
  find_package(assimp 5 REQUIRED)
  find_package(PNG REQUIRED)
endif()

# A -fsanitize list (the sanitize and fuzz presets set one). It goes to our
# own targets only, the module and the shared host library included, so
# every frame of ours is checked; the first report ends the run.
set(SKINTINT_SANITIZERS "" CACHE STRING "Sanitizers for the project's own targets, e.g. address,undefined")

# Our own code: C++17, hidden symbols unless exported, warnings on.
function(skintint_configure_target target)
  target_compile_features(${target} PRIVATE cxx_std_17)
  set_target_properties(${target} PROPERTIES
    CXX_EXTENSIONS OFF
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
    # Calls between a library's own exported functions go direct and may be
    # inlined (nothing of ours is interposed), and calls into another
    # library jump through its GOT entry without a PLT stub: the module
    # calls the host API once per vertex.
    if(NOT WIN32)
      target_compile_options(${target} PRIVATE -fno-semantic-interposition -fno-plt)
    endif()
  endif()
  skintint_instrument(${target})
endfunction()

# The sanitizers, on our own targets, so that a fault stops the run.
function(skintint_instrument target)
  if(SKINTINT_SANITIZERS)
    target_compile_options(${target} PRIVATE
      -fsanitize=${SKINTINT_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${SKINTINT_SANITIZERS})
  endif()
endfunction()

# skintint_export_only(TARGET VERSION_SCRIPT): on ELF, the linker exports
# only what the script names, a second guard behind hidden visibility (on
# Windows only what is marked for export leaves a DLL).
function(skintint_export_only target script)
  if(NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()

# Links so that a symbol the target leaves unresolved fails the link, not
# the load.
function(skintint_no_undefined target)
  # Clang links the sanitizer runtime into executables only; a library takes
  # those symbols from the program that loads it.
  if(SKINTINT_SANITIZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  if(NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE "LINKER:-z,defs")
  endif()
endfunction()
