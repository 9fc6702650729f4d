# Configures a build with clang++ and RC_FUZZ=ON, builds rc_fuzz and runs it over the
# kept corpus for a moment: the README's fuzz build, end to end.
#   cmake -DCLANGXX=<clang++> -DTOP=<source dir> -DWORK=<build dir> -DCORPUS=<dir> -P FuzzBuildTest.cmake

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
endfunction()

set(ENV{CXX} ${CLANGXX})
step("configuring with RC_FUZZ=ON" ${CMAKE_COMMAND} -S ${TOP} -B ${WORK} -DRC_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
step("building rc_fuzz" ${CMAKE_COMMAND} --build ${WORK} --target rc_fuzz -j2)
# Into a copy: libFuzzer adds what it finds to the first corpus folder it is given.
file(REMOVE_RECURSE ${WORK}/corpus)
file(COPY ${CORPUS}/ DESTINATION ${WORK}/corpus)
step("running rc_fuzz" ${WORK}/bin/rc_fuzz -runs=2000 -seed=1 ${WORK}/corpus)
