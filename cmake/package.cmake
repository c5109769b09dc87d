# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, built by CPack from the install rules of
# cmake/install.cmake:
#
#   cmake --build <build> --target package     ->  <build>/ondivar_<version>_<arch>.deb
#                                                  <build>/python3-ondivar_<version>_<arch>.deb
#
# The second, the Python module for Debian's python3, only when the module
# is built (ONDIVAR_BUILD_PYTHON). scripts/package.sh builds them and checks
# them with lintian.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondivar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ondivar developers")
set(CPACK_PACKAGE_CONTACT "Ondivar developers <ondivar@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive simulator of pendulum systems")
set(CPACK_PACKAGE_DESCRIPTION
    "Ondivar integrates the equations of motion of six pendulum systems in real\n"
    "time, from Lagrange's or from Hamilton's form, and animates them: the double\n"
    "pendulum, the double rigid pendulum, four or any number of rigid bodies\n"
    "hinged on one body, and chains of point masses and of rigid bodies.\n"
    "Masses, lengths, moments of inertia, friction, driving torques, gravity and\n"
    "a shaking of the pivot are edited on each system's page, and the pivot and\n"
    "every body can be dragged with the mouse.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})

# The package installs under /usr, and the install rules see that prefix (the
# desktop entry names the program by its absolute path).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/ondivar/ondivar)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link: found by dpkg-shlibdeps. What Qt loads at
# run time and no program links: the SVG plugins (the icon), and the fonts the
# window is laid out for (Liberation Sans) and shows Japanese messages in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-liberation2, fonts-noto-cjk")
# Qt's own Japanese words for a file error or a bad option inside a Japanese
# message; without them those words stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

# One package for each install component: ondivar (everything above), and
# python3-ondivar.
if(ONDIVAR_BUILD_PYTHON)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL ondivar python)
  set(CPACK_DEBIAN_ONDIVAR_PACKAGE_NAME ondivar)
  # The translations are the window's and ondivar-run's, not the module's.
  set(CPACK_DEBIAN_ONDIVAR_PACKAGE_RECOMMENDS "${CPACK_DEBIAN_PACKAGE_RECOMMENDS}")
  unset(CPACK_DEBIAN_PACKAGE_RECOMMENDS)
  # CPack would put the one CPACK_PACKAGE_DESCRIPTION_SUMMARY over each
  # package's description, unless that summary is CPack's own default; so
  # it is, and each description starts with its package's synopsis line.
  set(CPACK_DEBIAN_ONDIVAR_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-ondivar)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "Python 3 module of the Ondivar pendulum simulator\n"
      "The module ondivar runs Ondivar's six pendulum systems from Python with\n"
      "the simulator's own equations, integrators and setup files: the same\n"
      "numbers as the window and as ondivar-run, the rows of a run in numpy\n"
      "arrays, setups as objects checked as the files are, Poincare sections,\n"
      "and runs that release the interpreter lock so that threads use every\n"
      "core.")
  string(JOIN "" CPACK_DEBIAN_PYTHON_DESCRIPTION ${CPACK_DEBIAN_PYTHON_DESCRIPTION})
  # The module is built for this python3's ABI (cpython-3.X).
  math(EXPR _ondivar_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${_ondivar_python_next}), python3-numpy")
endif()

include(CPack)
