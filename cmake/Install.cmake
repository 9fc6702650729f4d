# What `cmake --install` puts where, and the Debian package CPack makes of it.
#
# Included from the top-level CMakeLists.txt. A program, page or file that is not in
# this tree (yet) is skipped, so each one is installed as soon as its folder comes.
# The build tree keeps its own layout (bin/, lib/); only installed files get the paths
# below.

# The rules run once the top-level CMakeLists.txt has been read to its end, when every
# program's target exists, even those of folders added after the include.
if(NOT NOVR16_INSTALL_RULES)
  set(NOVR16_INSTALL_RULES ON)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL include ${PROJECT_SOURCE_DIR}/cmake/Install.cmake)
  return()
endif()

set(NOVR16_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# Folders made on the way get the usual 0755, whatever the umask of the one installing.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(NOVR16_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# libQUELD32 is the programs' own library, not one for other programs to link, so it
# lives in a private folder of the system's library folder rather than on the
# loader's path, and the programs name that folder in their RUNPATH. An absolute path,
# never $ORIGIN: a program found through a link or copied elsewhere still gets the
# library that was installed with it.
set(NOVR16_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/novr16)
set(NOVR16_PRIVATE_LIBDIR_FULL ${CMAKE_INSTALL_FULL_LIBDIR}/novr16)

# NOVR16_VERSION and NOVR16_RELEASE_DATE come from cmake/Version.cmake.

# ---------------------------------------------------------------------------
# Programs and the library

# The programs that reach the card through the library, each installed once its
# target exists. NOVR16 binds the library by name at run time rather than linking it:
# the loader's search of dlopen honours the program's RUNPATH, and the forms run time
# also knows the folder itself (below).
set(NOVR16_CARD_PROGRAMS NOVR16 PLOM16 novr16-check novr16-bench)
# Programs that never load the library: no search path of their own, least of all the
# launcher, which runs with a capability. The launcher installed is the one built to
# grant from the installed bindir; the build tree's grants from the build tree.
set(NOVR16_OTHER_PROGRAMS novr16-ports-installed novr16-history)

# In the build tree every one of them names the build's own library folder first: CMake
# rewrites the RUNPATH in place when it installs, and pads the build's RUNPATH for that
# with empty entries, which the loader takes for the current directory. Those must
# come after a folder that holds the library, never alone.
foreach(program IN LISTS NOVR16_CARD_PROGRAMS)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES
      BUILD_RPATH "\$ORIGIN/../lib"
      INSTALL_RPATH ${NOVR16_PRIVATE_LIBDIR_FULL})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(program IN LISTS NOVR16_OTHER_PROGRAMS)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# A shared library is read, not run: no execute bits.
install(TARGETS QUELD32
  LIBRARY DESTINATION ${NOVR16_PRIVATE_LIBDIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The folder NOVR16's by-name binding looks in after <program>/../lib, which from
# /usr/bin is not where the library is installed.
if(TARGET forms)
  target_compile_definitions(forms PRIVATE FORMS_INSTALLED_LIBRARY_DIR="${NOVR16_PRIVATE_LIBDIR_FULL}")
endif()

# ---------------------------------------------------------------------------
# Manual pages, gzipped as Debian installs them (no name or time in the header, so
# the same page gives the same bytes).

set(NOVR16_MAN_PAGES
  tester-form/NOVR16.1 tester-dialog/PLOM16.1
  check/novr16-check.1 ports/novr16-ports.1
  bench/novr16-bench.1 history/novr16-history.1)
set(NOVR16_GENERATED_DIR ${PROJECT_BINARY_DIR}/install)
file(MAKE_DIRECTORY ${NOVR16_GENERATED_DIR}/man)
set(generated)
function(novr16_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${output}.tmp ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}")
  set(generated ${generated} ${output} PARENT_SCOPE)
endfunction()

foreach(page IN LISTS NOVR16_MAN_PAGES)
  if(EXISTS ${NOVR16_SOURCE_DIR}/${page})
    get_filename_component(name ${page} NAME)
    novr16_gzip(${NOVR16_SOURCE_DIR}/${page} ${NOVR16_GENERATED_DIR}/man/${name}.gz)
    install(FILES ${NOVR16_GENERATED_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# ---------------------------------------------------------------------------
# The desktop: an entry, icons and AppStream metainfo for each tester. The menu starts
# a tester through novr16-ports where the package has it, so that members of the group
# reach the real card and everyone else still gets the window.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET novr16-ports)
  set(NOVR16_LAUNCHER "novr16-ports ")
else()
  set(NOVR16_LAUNCHER "")
endif()

set(NOVR16_TESTERS NOVR16 tester-form/res/NOVR16.ico PLOM16 tester-dialog/res/PLOM16.ico)
while(NOVR16_TESTERS)
  list(POP_FRONT NOVR16_TESTERS program icon)
  set(id org.klnovr16.${program})
  configure_file(${NOVR16_PACKAGING_DIR}/${id}.desktop.in ${NOVR16_GENERATED_DIR}/${id}.desktop @ONLY)
  configure_file(${NOVR16_PACKAGING_DIR}/${id}.metainfo.xml.in ${NOVR16_GENERATED_DIR}/${id}.metainfo.xml @ONLY)
  install(FILES ${NOVR16_GENERATED_DIR}/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${NOVR16_GENERATED_DIR}/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The theme's images are drawn from the program's own icon, at build time.
  set(theme ${NOVR16_GENERATED_DIR}/hicolor)
  set(images)
  foreach(size 16x16 32x32 48x48)
    list(APPEND images ${theme}/${size}/apps/${id}.png)
  endforeach()
  list(APPEND images ${theme}/scalable/apps/${id}.svg)
  add_custom_command(OUTPUT ${images}
    COMMAND ${Python3_EXECUTABLE} ${NOVR16_PACKAGING_DIR}/hicolor.py ${NOVR16_SOURCE_DIR}/${icon} ${id} ${theme}
    DEPENDS ${NOVR16_PACKAGING_DIR}/hicolor.py ${NOVR16_SOURCE_DIR}/${icon}
    COMMENT "Drawing the theme icons of ${program}")
  list(APPEND generated ${images})
endwhile()
install(DIRECTORY ${NOVR16_GENERATED_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The operator's station brings its own entry, metainfo (made by its build, with the
# changelog's release) and icons (an SVG, or PNGs in the theme's SIZE/apps/ layout
# under bench/icons/).
file(GLOB NOVR16_BENCH_DESKTOP ${NOVR16_SOURCE_DIR}/bench/*.desktop)
file(GLOB NOVR16_BENCH_METAINFO ${PROJECT_BINARY_DIR}/bench/*.metainfo.xml)
file(GLOB NOVR16_BENCH_SVG ${NOVR16_SOURCE_DIR}/bench/*.svg)
if(NOVR16_BENCH_DESKTOP)
  install(FILES ${NOVR16_BENCH_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
if(NOVR16_BENCH_METAINFO)
  install(FILES ${NOVR16_BENCH_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
if(NOVR16_BENCH_SVG)
  install(FILES ${NOVR16_BENCH_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
if(IS_DIRECTORY ${NOVR16_SOURCE_DIR}/bench/icons)
  install(DIRECTORY ${NOVR16_SOURCE_DIR}/bench/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# ---------------------------------------------------------------------------
# The launcher's allow-list goes where the launcher was built to read it, whatever the
# prefix (/etc/novr16/ports.conf unless the build says otherwise). In the package it
# is a conffile; a plain `cmake --install` leaves an allow-list that is already there
# as it is, since it is the administrator's.

set(NOVR16_CONFFILES)
if(KLNOVR_PORTS_ALLOW_LIST)
  set(NOVR16_ALLOW_LIST ${KLNOVR_PORTS_ALLOW_LIST})
else()
  set(NOVR16_ALLOW_LIST ${CMAKE_INSTALL_FULL_SYSCONFDIR}/novr16/ports.conf)
endif()
if(EXISTS ${NOVR16_SOURCE_DIR}/ports/ports.conf)
  set(allow_list ${NOVR16_ALLOW_LIST})
  get_filename_component(allow_list_dir ${allow_list} DIRECTORY)
  get_filename_component(allow_list_name ${allow_list} NAME)
  install(CODE "
    if(EXISTS \"\$ENV{DESTDIR}${allow_list}\")
      message(STATUS \"Kept: \$ENV{DESTDIR}${allow_list}\")
    else()
      file(INSTALL DESTINATION \"${allow_list_dir}\" TYPE FILE RENAME \"${allow_list_name}\"
        FILES \"${NOVR16_SOURCE_DIR}/ports/ports.conf\")
    endif()")
  list(APPEND NOVR16_CONFFILES ${allow_list})
endif()

# The real-time priority that lets the check's sampling thread run on through a busy
# PC, given to the group novr16 by PAM's limits beside the allow-list's folder (the
# launcher keeps no right for it). Also the administrator's once installed.
get_filename_component(limits_etc ${NOVR16_ALLOW_LIST} DIRECTORY)
get_filename_component(limits_etc ${limits_etc} DIRECTORY)
set(limits_dir ${limits_etc}/security/limits.d)
install(CODE "
  if(EXISTS \"\$ENV{DESTDIR}${limits_dir}/novr16.conf\")
    message(STATUS \"Kept: \$ENV{DESTDIR}${limits_dir}/novr16.conf\")
  else()
    file(INSTALL DESTINATION \"${limits_dir}\" TYPE FILE RENAME novr16.conf
      FILES \"${NOVR16_PACKAGING_DIR}/novr16-realtime.conf\")
  endif()")
list(APPEND NOVR16_CONFFILES ${limits_dir}/novr16.conf)

# ---------------------------------------------------------------------------
# What Debian asks of every package's documentation folder.

set(NOVR16_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/novr16)
set(changelog ${NOVR16_GENERATED_DIR}/changelog.gz)
novr16_gzip(${NOVR16_PACKAGING_DIR}/changelog ${changelog})
install(FILES ${NOVR16_PACKAGING_DIR}/copyright ${changelog} DESTINATION ${NOVR16_DOCDIR})
# Lintian's overrides, once a warning is kept (each with its reason in a comment).
if(EXISTS ${NOVR16_PACKAGING_DIR}/lintian-overrides)
  install(FILES ${NOVR16_PACKAGING_DIR}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME novr16)
endif()

add_custom_target(novr16_install_files ALL DEPENDS ${generated})

# ---------------------------------------------------------------------------
# The Debian package

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME novr16)
set(CPACK_PACKAGE_VERSION ${NOVR16_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bench tester for the KL-NOVR-16 relay and opto-input card")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Tools to test the KL-NOVR-16 card, 16 relay outputs and 16 opto-isolated
inputs reached as bytes in the PC's I/O port space, on a test bench.
.
The testers NOVR16 (a form) and PLOM16 (a dialog) switch on one relay a
second, the next each time, and show the outputs beside the inputs that
follow them. novr16-check drives and judges every channel from the command
line, with a verdict each; novr16-bench is the operator's station that scans
a card's serial, shows PASS or FAIL and keeps the history of every card
tested, which novr16-history also stores, finds and exports. All of them
reach the card through their own port driver library, libQUELD32, which can
also simulate a card, so they run on a PC without one.
.
novr16-ports, the one program holding a capability, grants members of the
system group novr16 the ports of the cards the administrator lists and
starts the others without any right; nobody else reaches the ports.]=])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KL-NOVR-16 bench tester maintainers <novr16@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${NOVR16_PRIVATE_LIBDIR_FULL})
# What no binary names: the tools of the postinst, the fonts the windows measure their
# text with, and Qt's platform plugins, which Qt loads at run time.
set(NOVR16_DEPENDS
  adduser
  libcap2-bin
  "fonts-liberation | fonts-dejavu-core"
  qt6-qpa-plugins)
# The station draws its window icon through Qt's SVG image plugin, loaded at run time.
if(TARGET novr16-bench)
  list(APPEND NOVR16_DEPENDS libqt6svg6)
endif()
# The history's Qt SQL drivers, loaded at run time as well: SQLite for one bench, and
# PostgreSQL for a line of stations sharing one history, which not every bench is.
# (Add any other plugin the programs load by name here.)
if(TARGET novr16-history)
  list(APPEND NOVR16_DEPENDS libqt6sql6-sqlite)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS libqt6sql6-psql)
endif()
list(JOIN NOVR16_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${NOVR16_PACKAGING_DIR}/postinst)
if(NOVR16_CONFFILES)
  list(JOIN NOVR16_CONFFILES "\n" conffiles)
  file(WRITE ${NOVR16_GENERATED_DIR}/conffiles "${conffiles}\n")
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${NOVR16_GENERATED_DIR}/conffiles)
endif()
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)

include(${NOVR16_PACKAGING_DIR}/tests/Tests.cmake)
