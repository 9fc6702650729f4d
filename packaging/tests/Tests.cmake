# What installs, tested where it lands: the staged tree, the Debian package, the
# maintainer scripts, and NOVR16's icon against its generator.
set(here ${NOVR16_PACKAGING_DIR}/tests)

add_test(NAME package.install_tree
  COMMAND bash ${here}/InstallTree.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
          ${CMAKE_INSTALL_PREFIX} ${NOVR16_PRIVATE_LIBDIR_FULL} ${NOVR16_ALLOW_LIST})

# The package is only what Debian installs when the build was configured for /usr, as
# ./package.sh does; any other build skips it.
add_test(NAME package.deb
  COMMAND bash ${here}/DebPackage.sh ${PROJECT_BINARY_DIR} ${CMAKE_INSTALL_PREFIX}
          ${NOVR16_VERSION} ${NOVR16_PRIVATE_LIBDIR_FULL})
set_tests_properties(package.deb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)

add_test(NAME package.maintainer_scripts
  COMMAND bash ${here}/MaintainerScripts.sh ${NOVR16_PACKAGING_DIR})

add_test(NAME package.novr16_icon_generator
  COMMAND bash ${here}/IconGenerator.sh ${PROJECT_SOURCE_DIR}/tester-form/res NOVR16.ico)

# Both install the same build; cmake --install writes its manifest into the build tree.
set_tests_properties(package.install_tree package.deb PROPERTIES RESOURCE_LOCK novr16_install_tree)
set_tests_properties(package.install_tree package.deb package.maintainer_scripts package.novr16_icon_generator
  PROPERTIES LABELS package)
