# The committed icon is exactly what its generator draws, so redrawing it starts from
# the picture that ships.  cmake -DPYTHON=<python3> -DPLOM16_DIR=<dir> -DWORK=<dir> -P IconGeneratorTest.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PYTHON} ${PLOM16_DIR}/res/make_icon.py ${WORK}/PLOM16.ico
                RESULT_VARIABLE status ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_icon.py failed (${status}): ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/PLOM16.ico ${PLOM16_DIR}/res/PLOM16.ico
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "res/PLOM16.ico differs from what res/make_icon.py draws; rerun the generator")
endif()
