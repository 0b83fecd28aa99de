# An interactive session under a memory ceiling (ulimit -v, as a shared
# machine sets one) told to import a file larger than that memory: one
# error naming the file, and the session goes on with its scene, so that
# its work is not lost. PROGRAM (skinhost), SCENE, SCRATCH (the folder
# this case makes its own one in, removed when it passes).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ScratchFolder.cmake)
scratch_folder(WORKDIR ${SCRATCH} OutOfMemoryEndsTheImportNotTheSession)
set(big ${WORKDIR}/larger-than-memory.fbx)
# A binary FBX header, then zeros to 900 MB: sparse, the file takes no disk.
execute_process(COMMAND sh -c "printf 'Kaydara FBX Binary  \\000\\032\\000' > \"$1\" && truncate -s 900M \"$1\"" sh ${big}
  RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "cannot make ${big}")
endif()
file(WRITE ${WORKDIR}/session.txt "import larger-than-memory.fbx\nls -type joint\n")
execute_process(COMMAND sh -c "ulimit -v 800000 && exec \"$@\"" sh ${PROGRAM} ${SCENE} -i
  WORKING_DIRECTORY ${WORKDIR} INPUT_FILE ${WORKDIR}/session.txt
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE ${big})
set(report "exit ${status}\n--- stdout ---\n${out}--- stderr ---\n${err}")
# A line failed, so the session ends with 1, not with the abort's 134.
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "expected exit 1\n${report}")
endif()
if(NOT err STREQUAL "Error: larger-than-memory.fbx: there is not enough memory to read it\n")
  message(FATAL_ERROR "expected one error naming the file\n${report}")
endif()
if(NOT out MATCHES "^\\|shoulder +joint\n\\|shoulder\\|elbow +joint\n")
  message(FATAL_ERROR "the session did not go on with its scene\n${report}")
endif()
file(REMOVE_RECURSE ${WORKDIR})
