# What `cmake --install BUILD [--prefix P]` puts where, relative to the prefix chosen
# at install time (DESTDIR honoured): the programs, the Python package where that
# prefix's Python looks, the man pages and completions made from the runner's --help
# and the guides, the desktop entry with its icons, metainfo and file types, and the
# guides with the examples. Packages are made from the same rules (ZelvoPackage.cmake).
#
# Components: cli (the runner, its pages and completions), app (the desktop app and
# what the desktop needs), doc (guides and examples), python (the package zelvo); the
# components ending in -deb hold what only a Debian package has (copyright, changelog)
# and are installed only when asked for.
include(GNUInstallDirs)

# The release that project(VERSION) names came out on; the metainfo and the Debian
# changelog carry it.
set(ZELVO_RELEASE_EPOCH 1798156800)  # 2026-12-25 00:00:00 UTC
set(zelvo_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${ZELVO_RELEASE_EPOCH})
string(TIMESTAMP ZELVO_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ZELVO_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${zelvo_saved_epoch}")

# The application's identifier: the desktop entry's, the icons', the metainfo's, and
# the one the app gives the desktop for its windows.
set(ZELVO_APP_ID org.zelvo.Zelvo)
if(TARGET zelvo)
  target_compile_definitions(zelvo PRIVATE ZELVO_APP_ID="${ZELVO_APP_ID}")
endif()
set(zelvo_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(zelvo_generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${zelvo_generated})

# The pages are made by running the built runner (its --help) and pandoc; a sanitizer
# build, which is for tests only, does not make them.
find_package(Python3 COMPONENTS Interpreter QUIET)
find_program(ZELVO_PANDOC pandoc)
find_program(ZELVO_RSVG_CONVERT rsvg-convert)
set(zelvo_pages_default OFF)
if(Python3_Interpreter_FOUND AND ZELVO_PANDOC AND ZELVO_RSVG_CONVERT AND NOT ZELVO_SANITIZE AND NOT ZELVO_TSAN)
  set(zelvo_pages_default ON)
endif()
option(ZELVO_PAGES "Make and install the man pages, completions and icons (needs pandoc and rsvg-convert)"
       ${zelvo_pages_default})
if(NOT ZELVO_PAGES AND NOT ZELVO_SANITIZE AND NOT ZELVO_TSAN)
  message(STATUS "zelvo: no man pages, completions or PNG icons: ZELVO_PAGES is off (pandoc and rsvg-convert, "
                 "which scripts/setup installs, turn it on in a new build folder, or -DZELVO_PAGES=ON)")
endif()

# The programs.
install(TARGETS zelvo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
if(TARGET zelvo)
  install(TARGETS zelvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
endif()

# Man pages and completions.
if(ZELVO_PAGES)
  set(zelvo_pages_script ${zelvo_packaging}/pages.py)
  set(zelvo_man_outputs)
  foreach(page_section zelvo-cli:1 zelvo:1 zelvo-script:7 zelvo-files:5)
    string(REPLACE ":" ";" page_section ${page_section})
    list(GET page_section 0 page)
    list(GET page_section 1 section)
    if(page STREQUAL "zelvo" AND NOT TARGET zelvo)
      continue()
    endif()
    set(out ${zelvo_generated}/man/${page}.${section}.gz)
    set(depends ${zelvo_pages_script} ${zelvo_packaging}/man/man.lua)
    set(source_arguments)
    if(page STREQUAL "zelvo-cli")
      list(APPEND depends zelvo-cli)
      set(source_arguments --runner $<TARGET_FILE:zelvo-cli>)
    else()
      list(APPEND depends ${CMAKE_SOURCE_DIR}/docs/desktop.md ${CMAKE_SOURCE_DIR}/docs/scripting.md
           ${CMAKE_SOURCE_DIR}/docs/files.md)
    endif()
    add_custom_command(OUTPUT ${out}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${zelvo_generated}/man
                       COMMAND ${Python3_EXECUTABLE} ${zelvo_pages_script} man ${page} ${out} --pandoc ${ZELVO_PANDOC}
                               --version ${PROJECT_VERSION} --docs ${CMAKE_SOURCE_DIR}/docs ${source_arguments}
                       DEPENDS ${depends} VERBATIM COMMENT "Making the man page ${page}(${section})")
    list(APPEND zelvo_man_outputs ${out})
    set(component cli)
    if(page STREQUAL "zelvo")
      set(component app)
    endif()
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  endforeach()

  set(zelvo_bash ${zelvo_generated}/completion/zelvo-cli)
  set(zelvo_zsh ${zelvo_generated}/completion/_zelvo-cli)
  add_custom_command(OUTPUT ${zelvo_bash} ${zelvo_zsh}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${zelvo_generated}/completion
                     COMMAND ${Python3_EXECUTABLE} ${zelvo_pages_script} completion --runner $<TARGET_FILE:zelvo-cli>
                             --bash ${zelvo_bash} --zsh ${zelvo_zsh}
                     DEPENDS ${zelvo_pages_script} zelvo-cli VERBATIM COMMENT "Making the completions of zelvo-cli")
  install(FILES ${zelvo_bash} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)
  # Debian's zsh reads packages' completions from /usr/share/zsh/vendor-completions;
  # under any other prefix zsh's own site-functions folder is the place.
  install(CODE "
    set(zelvo_zsh_folder site-functions)
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(zelvo_zsh_folder vendor-completions)
    endif()" COMPONENT cli)
  install(FILES ${zelvo_zsh} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/\${zelvo_zsh_folder} COMPONENT cli)

  set(zelvo_icon_outputs)
  if(TARGET zelvo)
    foreach(size 16 24 32 48 64 128 256)
      set(out ${zelvo_generated}/icons/${size}/${ZELVO_APP_ID}.png)
      add_custom_command(OUTPUT ${out}
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${zelvo_generated}/icons/${size}
                         COMMAND ${ZELVO_RSVG_CONVERT} -w ${size} -h ${size} -o ${out} ${zelvo_packaging}/desktop/zelvo.svg
                         DEPENDS ${zelvo_packaging}/desktop/zelvo.svg VERBATIM)
      list(APPEND zelvo_icon_outputs ${out})
      install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT app)
    endforeach()
  endif()
  add_custom_target(zelvo_pages ALL DEPENDS ${zelvo_man_outputs} ${zelvo_bash} ${zelvo_zsh} ${zelvo_icon_outputs})
endif()

# What the desktop needs: the entry, the scalable icon, the metainfo, the file types.
if(TARGET zelvo)
  configure_file(${zelvo_packaging}/desktop/zelvo.metainfo.xml.in ${zelvo_generated}/${ZELVO_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${zelvo_packaging}/desktop/zelvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          RENAME ${ZELVO_APP_ID}.desktop COMPONENT app)
  install(FILES ${zelvo_packaging}/desktop/zelvo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${ZELVO_APP_ID}.svg COMPONENT app)
  install(FILES ${zelvo_generated}/${ZELVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT app)
  install(FILES ${zelvo_packaging}/desktop/zelvo-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME ${ZELVO_APP_ID}.xml COMPONENT app)
endif()

# The guides and the examples, in the folder the runner's messages and the pages name.
set(zelvo_docdir ${CMAKE_INSTALL_DATADIR}/doc/zelvo)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${zelvo_docdir} COMPONENT doc)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs ${CMAKE_SOURCE_DIR}/examples DESTINATION ${zelvo_docdir} COMPONENT doc)

# The Python package. Where it goes depends on the prefix given at install time, so
# the install step decides: Debian's own folder for /usr and /usr/local when the
# build's Python is Debian's, the build's Python's layout under any other prefix (a
# virtual environment's, ~/.local's). ZELVO_INSTALL_PYTHONDIR sets another folder
# (relative to the prefix, or absolute). Every file of python/zelvo goes, as it is
# at install time.
if(ZELVO_PYTHON)
  set(ZELVO_INSTALL_PYTHONDIR "" CACHE PATH "Where the install step puts the package zelvo (empty: by the prefix)")
  execute_process(
    COMMAND ${Python_EXECUTABLE} -c
      "import sys, sysconfig; print('%d.%d' % sys.version_info[:2]); print(int('deb_system' in sysconfig.get_scheme_names()))"
    OUTPUT_VARIABLE zelvo_python_facts OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" zelvo_python_facts "${zelvo_python_facts}")
  list(GET zelvo_python_facts 0 zelvo_python_version)
  list(GET zelvo_python_facts 1 zelvo_python_debian)
  if(IS_ABSOLUTE "${ZELVO_INSTALL_PYTHONDIR}")
    set(zelvo_python_folder "${ZELVO_INSTALL_PYTHONDIR}")
  else()
    # The folder is set by the install step and named in the rules below as a
    # variable of that step.
    install(CODE "
      set(zelvo_python_folder \"${ZELVO_INSTALL_PYTHONDIR}\")
      if(zelvo_python_folder STREQUAL \"\")
        if(${zelvo_python_debian} AND CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
          set(zelvo_python_folder lib/python3/dist-packages)
        elseif(${zelvo_python_debian} AND CMAKE_INSTALL_PREFIX STREQUAL \"/usr/local\")
          set(zelvo_python_folder lib/python${zelvo_python_version}/dist-packages)
        else()
          set(zelvo_python_folder lib/python${zelvo_python_version}/site-packages)
        endif()
      endif()" COMPONENT python)
    set(zelvo_python_folder "\${zelvo_python_folder}")
  endif()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/zelvo DESTINATION ${zelvo_python_folder} COMPONENT python
          PATTERN __pycache__ EXCLUDE PATTERN *.pyc EXCLUDE)
  install(TARGETS _zelvo LIBRARY DESTINATION ${zelvo_python_folder}/zelvo COMPONENT python)
endif()

# What a Debian package has besides: each package's copyright (the licence of LICENSE
# in Debian's form) and changelog.
set(ZELVO_PACKAGE_MAINTAINER "The Zelvo developers <zelvo@example.org>" CACHE STRING
    "The Maintainer of the Debian packages, as Name <address>")
file(READ ${CMAKE_SOURCE_DIR}/LICENSE zelvo_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" zelvo_copyright "${zelvo_license}")
set(zelvo_copyright "${CMAKE_MATCH_1}")
string(FIND "${zelvo_license}" "Permission" zelvo_permission)
string(SUBSTRING "${zelvo_license}" ${zelvo_permission} -1 zelvo_license)
string(STRIP "${zelvo_license}" zelvo_license)
string(REPLACE "\n\n" "\n.\n" zelvo_license "${zelvo_license}")
string(REPLACE "\n" "\n " zelvo_license " ${zelvo_license}")
configure_file(${zelvo_packaging}/debian/copyright.in ${zelvo_generated}/debian/copyright @ONLY)
configure_file(${zelvo_packaging}/debian/changelog.in ${zelvo_generated}/debian/changelog @ONLY)
set(zelvo_changelog ${zelvo_generated}/debian/changelog.gz)
add_custom_command(OUTPUT ${zelvo_changelog}
                   COMMAND gzip -9nc ${zelvo_generated}/debian/changelog > ${zelvo_changelog}
                   DEPENDS ${zelvo_generated}/debian/changelog VERBATIM)
add_custom_target(zelvo_changelog ALL DEPENDS ${zelvo_changelog})
foreach(component_package cli:zelvo-cli app:zelvo python:python3-zelvo)
  string(REPLACE ":" ";" component_package ${component_package})
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  install(FILES ${zelvo_generated}/debian/copyright ${zelvo_changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component}-deb EXCLUDE_FROM_ALL)
endforeach()
