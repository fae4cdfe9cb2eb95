# The Debian packages that `scripts/package` makes with CPack from the install rules of
# ZelvoInstall.cmake, one package a group of components:
#   zelvo-cli      the runner with its man pages and completions (no Qt: for servers)
#   zelvo          the desktop app, its desktop entry, icons, file types, guides, examples
#   python3-zelvo  the package zelvo for Debian's python3
# Library dependencies are found from the binaries by dpkg-shlibdeps. Each package's
# description opens with its own summary line.
set(zelvo_summary "artificial-life simulation of apes on a generated island")
set(zelvo_about
    "A deterministic artificial-life simulation. A population of apes lives on an\n"
    "island generated from two seeds, where every ape has eight genes and a\n"
    "cellular-automaton brain. The same seed gives the same world, byte for byte.")
string(JOIN "" zelvo_about ${zelvo_about})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvo)
set(CPACK_PACKAGE_VENDOR "The Zelvo developers")
set(CPACK_PACKAGE_CONTACT "${ZELVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install rules see the real prefix, /usr, and write below DESTDIR: the Python
# package's folder is chosen by the prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)


set(CPACK_COMPONENTS_ALL cli cli-deb)
set(CPACK_COMPONENT_CLI_GROUP zelvo-cli)
set(CPACK_COMPONENT_CLI-DEB_GROUP zelvo-cli)
set(CPACK_DEBIAN_ZELVO-CLI_PACKAGE_NAME zelvo-cli)
set(CPACK_DEBIAN_ZELVO-CLI_PACKAGE_SECTION science)
set(CPACK_DEBIAN_ZELVO-CLI_DESCRIPTION
    "${zelvo_summary} (headless runner)\n${zelvo_about}\n\nThis package holds zelvo-cli, which runs worlds without a display for batch\nexperiments, with the man pages of the runner, the script language and the\nfiles, and its bash and zsh completions.")

if(TARGET zelvo)
  list(APPEND CPACK_COMPONENTS_ALL app doc app-deb)
  set(CPACK_COMPONENT_APP_GROUP zelvo)
  set(CPACK_COMPONENT_DOC_GROUP zelvo)
  set(CPACK_COMPONENT_APP-DEB_GROUP zelvo)
  set(CPACK_DEBIAN_ZELVO_PACKAGE_NAME zelvo)
  set(CPACK_DEBIAN_ZELVO_PACKAGE_DEPENDS "zelvo-cli (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_ZELVO_PACKAGE_RECOMMENDS "python3-zelvo")
  set(CPACK_DEBIAN_ZELVO_DESCRIPTION
      "${zelvo_summary}\n${zelvo_about}\n\nThis package holds the desktop app: the land in perspective from the selected\nape with its instruments and rotating brain, the map of the island, a script\nlanguage, saving, export and movies; with the guides and examples.")
endif()

if(ZELVO_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python python-deb)
  set(CPACK_COMPONENT_PYTHON_GROUP python3-zelvo)
  set(CPACK_COMPONENT_PYTHON-DEB_GROUP python3-zelvo)
  set(CPACK_DEBIAN_PYTHON3-ZELVO_PACKAGE_NAME python3-zelvo)
  set(CPACK_DEBIAN_PYTHON3-ZELVO_PACKAGE_SECTION python)
  # The compiled module is for this one Python version.
  string(REPLACE "." ";" zelvo_python_next "${zelvo_python_version}")
  list(GET zelvo_python_next 1 zelvo_python_minor)
  math(EXPR zelvo_python_minor "${zelvo_python_minor} + 1")
  list(GET zelvo_python_next 0 zelvo_python_next)
  set(CPACK_DEBIAN_PYTHON3-ZELVO_PACKAGE_DEPENDS
      "python3 (>= ${zelvo_python_version}~), python3 (<< ${zelvo_python_next}.${zelvo_python_minor}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON3-ZELVO_PACKAGE_RECOMMENDS "python3-pandas, python3-tqdm")
  set(CPACK_DEBIAN_PYTHON3-ZELVO_PACKAGE_SUGGESTS
      "python3-dask, python3-distributed, python3-matplotlib, python3-ipykernel, python3-dendropy, zelvo-cli")
  set(CPACK_DEBIAN_PYTHON3-ZELVO_DESCRIPTION
      "${zelvo_summary} (Python 3)\n${zelvo_about}\n\nThis package holds the Python 3 package zelvo: worlds as Python objects,\ntheir memory as numpy arrays, time series and events as tables, checkpoints,\nsweeps over many seeds, and python3 -m zelvo for the runner's command line.")
endif()

include(CPack)
