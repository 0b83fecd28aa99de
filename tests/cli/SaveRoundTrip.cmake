# skinhost -o writes the coloured scene; reading that file back gives the
# same colours.
file(REMOVE ${OUT})
execute_process(COMMAND ${PROGRAM} ${SCENE} -c "select arm.vtx[3]" -c "skinTint skinCluster1 elbow 1" -o ${OUT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${OUT})
  message(FATAL_ERROR "skinhost -o failed (exit ${status})")
endif()
execute_process(COMMAND ${PROGRAM} ${OUT} -c "colors arm" RESULT_VARIABLE status OUTPUT_VARIABLE out)
string(REPLACE "\r\n" "\n" out "${out}")  # Windows line ends
if(NOT status EQUAL 0 OR NOT out STREQUAL "3 1 0 0 1\n")
  message(FATAL_ERROR "the saved scene reads back as:\n${out}")
endif()
