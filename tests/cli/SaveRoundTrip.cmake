# skinhost -o writes the coloured scene; reading that file back gives the
# same colours. In a new folder of its own in SCRATCH, removed when the
# case passes.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ScratchFolder.cmake)
scratch_folder(folder ${SCRATCH} SavesTheColouredScene)
set(saved ${folder}/saved-arm.json)
execute_process(COMMAND ${PROGRAM} ${SCENE} -c "select arm.vtx[3]" -c "skinTint skinCluster1 elbow 1" -o ${saved}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${saved})
  message(FATAL_ERROR "skinhost -o failed (exit ${status}); its folder is kept: ${folder}")
endif()
execute_process(COMMAND ${PROGRAM} ${saved} -c "colors arm" RESULT_VARIABLE status OUTPUT_VARIABLE out)
string(REPLACE "\r\n" "\n" out "${out}")  # Windows line ends
if(NOT status EQUAL 0 OR NOT out STREQUAL "3 1 0 0 1\n")
  message(FATAL_ERROR "the saved scene reads back as:\n${out}\nits folder is kept: ${folder}")
endif()
file(REMOVE_RECURSE ${folder})
