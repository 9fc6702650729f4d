# Runs the rc tool the way the build does and checks its exit status, its message and
# what it leaves on disk.  cmake -DRC=<tool> -DWORK=<scratch dir> -DPLOM16_DIR=<dir> -P RcToolTest.cmake

function(run)
  execute_process(COMMAND ${RC} ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  set(status "${status}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect what)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${what}: status '${status}', stderr '${err}'")
  endif()
endfunction()

function(expect_nothing_written what)
  foreach(output out.cpp out.h out.d)
    if(EXISTS ${WORK}/${output})
      message(FATAL_ERROR "${what} left ${output} behind")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/ids.h "#define IDD 1\n")
file(WRITE ${WORK}/broken.rc "#include \"ids.h\"\nIDD DIALOGEX 0,0,9,9\nSTYLE WS_POPUP | WS_NOPE\nBEGIN\nEND\n")

# A script with an error: its position and reason on stderr, status 1, nothing written.
run(--name Res --source out.cpp --header out.h --depfile out.d --dep-target out.stamp broken.rc)
expect("broken script fails with status 1" status EQUAL 1)
expect("broken script names file, line, column and reason"
       err STREQUAL "broken.rc:3:18: unknown style name 'WS_NOPE'\n")
expect_nothing_written("a failed compilation")

run(--name Res --source out.cpp --header out.h absent.rc)
expect("missing script fails with status 1" status EQUAL 1)
expect("missing script is named" err STREQUAL "absent.rc: cannot open file\n")

# A bad command line is told apart from a bad script.
run(broken.rc)
expect("missing options give status 2" status EQUAL 2)
run(broken.rc --name)
expect("an option without its value gives status 2" status EQUAL 2)
expect("an option without its value is named" err MATCHES "^rc: --name needs a value\n")
foreach(name 9Res Res-1 "Re s" Res.)
  run(--name ${name} --source out.cpp --header out.h broken.rc)
  expect("a name that is no identifier (${name}) gives status 2" status EQUAL 2)
endforeach()

# PLOM16's script: both files and a depfile naming everything it read.
run(--name PLOM16Resources --source ${WORK}/p.cpp --header ${WORK}/p.h --depfile ${WORK}/p.d
    --dep-target ${WORK}/p.stamp ${PLOM16_DIR}/PLOM16.rc)
expect("PLOM16.rc compiles" status EQUAL 0)
file(READ ${WORK}/p.d depfile)
foreach(dependency PLOM16.rc resource.h res/PLOM16.ico)
  string(FIND "${depfile}" "${PLOM16_DIR}/${dependency}" at)
  if(at LESS 0)
    message(FATAL_ERROR "depfile does not name ${dependency}:\n${depfile}")
  endif()
endforeach()
# A header reached twice, by two spellings, is one dependency.
file(WRITE ${WORK}/twice.rc "#include \"ids.h\"\n#include \"./ids.h\"\nIDD DIALOGEX 0,0,9,9\nBEGIN\nEND\n")
run(--name Res --source out.cpp --header out.h --depfile out.d --dep-target out.stamp twice.rc)
expect("twice.rc compiles" status EQUAL 0)
file(STRINGS ${WORK}/out.d lines REGEX "ids\\.h")
list(LENGTH lines count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the depfile should name ids.h once:\n${lines}")
endif()

file(READ ${WORK}/p.cpp source)
string(FIND "${source}" "const rc::ResourceModule& PLOM16Resources()\n{" at)
if(at LESS 0)
  message(FATAL_ERROR "generated source does not define PLOM16Resources()")
endif()

# Names with a blank, '#' or '$' go into the depfile so that make reads them back as they
# are: make finds each as an existing file, and its own listing of the rule shows them.
file(MAKE_DIRECTORY ${WORK}/odd)
foreach(name "a b.h" "c#d.h" "e$f.h")
  file(WRITE "${WORK}/odd/${name}" "// ${name}\n")
endforeach()
file(WRITE ${WORK}/odd/odd.rc "#include \"a b.h\"\n#include \"c#d.h\"\n#include \"e$f.h\"\n1 DIALOGEX 0,0,9,9\nBEGIN\nEND\n")
run(--name Res --source odd/out.cpp --header odd/out.h --depfile odd/out.d --dep-target out.stamp odd/odd.rc)
expect("a script including odd names compiles" status EQUAL 0)
file(WRITE ${WORK}/odd/Makefile "include out.d\nout.stamp:\n\t@echo making\n")
file(TOUCH ${WORK}/odd/out.stamp)
execute_process(COMMAND make -q -f Makefile out.stamp WORKING_DIRECTORY ${WORK}/odd RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect("make reads every name of the depfile as an existing file" status EQUAL 0)
execute_process(COMMAND make -p -q -f Makefile out.stamp WORKING_DIRECTORY ${WORK}/odd
                OUTPUT_VARIABLE database ERROR_VARIABLE err)
set(rule "out.stamp: ${WORK}/odd/odd.rc ${WORK}/odd/a b.h ${WORK}/odd/c#d.h ${WORK}/odd/e$f.h")
string(FIND "${database}" "\n${rule}\n" at)
if(at LESS 0)
  message(FATAL_ERROR "make did not read the rule as\n${rule}\nfrom:\n${err}")
endif()

# A name that no escape brings back through make and the build's other readers is
# refused, nothing is written, and the message quotes the name with its line break
# escaped.
file(COPY_FILE ${PLOM16_DIR}/res/PLOM16.ico "${WORK}/a\nb.ico")
file(WRITE ${WORK}/break.rc "1 ICON \"a\\nb.ico\"\n")
file(REMOVE ${WORK}/out.cpp ${WORK}/out.h ${WORK}/out.d)
run(--name Res --source out.cpp --header out.h --depfile out.d --dep-target out.stamp break.rc)
expect("a file name with a line break in the depfile fails with status 1" status EQUAL 1)
expect("the refused name is quoted on one line"
       err MATCHES "^rc: cannot name '[^\n]*/a\\\\nb.ico' in a depfile[^\n]*\n$")
expect_nothing_written("a refused depfile")
# Without a depfile the same script compiles: the icon itself is fine.
run(--name Res --source out.cpp --header out.h break.rc)
expect("the same script compiles without a depfile" status EQUAL 0)

# A message quotes what the script wrote with its control characters escaped.
file(WRITE ${WORK}/control.rc "1 ICON \"x\\ty\\001.ico\"\n")
run(--name Res --source out.cpp --header out.h control.rc)
expect("control characters in a message are escaped"
       err STREQUAL "control.rc:1:8: cannot open file 'x\\ty\\x01.ico'\n")

# Values at the edges of their fields are written as C++ that the compiler takes as they
# are: no narrowing, no literal of the wrong type.
file(WRITE ${WORK}/edges.rc "1 DIALOGEX -32768,32767,0,0,4294967295\nSTYLE -2147483648\nEXSTYLE 0xFFFFFFFF\nBEGIN\n"
     "  EDITTEXT -2147483648,-32768,32767,0,0,~0,-1,4294967295\n  EDITTEXT 2147483647,0,0,1,1\nEND\n"
     "2 DIALOG 0,0,1,1\nBEGIN\n  EDITTEXT -32768,0,0,1,1\n  EDITTEXT 65535,0,0,1,1\nEND\n"
     "65535 VERSIONINFO\n FILEVERSION 65535,65535,65535,65535\n FILEFLAGS -1\nBEGIN\n BLOCK \"VarFileInfo\"\n"
     " BEGIN\n  VALUE \"Translation\", 65535, 65535\n END\nEND\n")
run(--name Edges --source edges.cpp --header edges.h edges.rc)
expect("edges.rc compiles" status EQUAL 0)
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I ${RC_DATA_DIR} edges.cpp
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect("the module of edge values is valid C++" status EQUAL 0)
