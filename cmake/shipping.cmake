# What a release ships and where: veld_ship() for each library and program in the
# one list of the top-level CMakeLists.txt, then veld_ship_done() once.
#
#   veld_ship(<target> [FOLDER <plug-in folder>] [LINUX_PLACE <dir>]
#             WINDOWS <system DLLs...> LINUX <libraries...>)
#
# FOLDER: the emulator plug-in folder the library goes to in the Windows archives
# (Audio, Input); without it the target is a program. WINDOWS and LINUX: the system
# libraries the file may import on that platform (DLL names, ELF sonames); the
# import check (tests/release/check_imports.sh) fails on anything else, and on a
# plug-in export that is decorated or, where veld_plugin() limited them, not one of
# its EXPORTS. LINUX_PLACE: a plug-in's folder under the prefix on Linux instead of
# lib/veld (the emulator core's plug-ins go where the core's front-ends look).
#
# Layouts: the Windows archive holds the plug-ins in their folders and the programs,
# the read-me and the licence at its root and the manuals in Docs; the Linux install
# lays out bin/, lib/veld/ and share/doc/veld/ under the prefix, as `cmake --install`
# does.
if(WIN32)
  set(VELD_SHIP_PROGRAMS .)
  set(VELD_SHIP_DOCS .)
  set(VELD_SHIP_MANUALS Docs)
else()
  set(VELD_SHIP_PROGRAMS bin)
  set(VELD_SHIP_PLUGINS lib/veld)
  # Where Debian's emulator core and its front-ends look for plug-ins under /usr.
  set(VELD_SHIP_CORE_PLUGINS lib/${CMAKE_LIBRARY_ARCHITECTURE}/mupen64plus)
  set(VELD_SHIP_DOCS share/doc/veld)
  set(VELD_SHIP_MANUALS share/doc/veld)
endif()

# The manuals every archive carries: a user's documents and every document they link
# to (tests/release/test_archive.sh checks that each link of a shipped document
# leads to a file the archive holds).
set(VELD_SHIP_MANUAL_FILES veld-host.md demo.md capture-format.md host-records.md recorder.md
  emulator-core.md adaptoid.md performance.md robustness.md testing.md in-step.md settings.md)

function(veld_ship target)
  cmake_parse_arguments(S "" "FOLDER;LINUX_PLACE" "WINDOWS;LINUX" ${ARGN})
  if(WIN32)
    set(_allowed ${S_WINDOWS})
    set(_dest ${VELD_SHIP_PROGRAMS})
    if(S_FOLDER)
      set(_dest ${S_FOLDER})
    endif()
  else()
    set(_allowed ${S_LINUX})
    set(_dest ${VELD_SHIP_PROGRAMS})
    if(S_LINUX_PLACE)
      set(_dest ${S_LINUX_PLACE})
    elseif(S_FOLDER)
      set(_dest ${VELD_SHIP_PLUGINS})
    endif()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${_dest} LIBRARY DESTINATION ${_dest})
  get_target_property(_exports ${target} VELD_EXPORTS)
  set(_kind program)
  if(S_FOLDER)
    set(_kind plugin)
  endif()
  if(NOT _exports)
    set(_exports "")
  endif()
  set(_place ${_dest}/)
  if(_dest STREQUAL .)
    set(_place "")
  endif()
  list(JOIN _allowed "," _allowed)
  list(JOIN _exports "," _exports)
  set_property(GLOBAL APPEND PROPERTY VELD_SHIPPED_LINES
    "$<TARGET_FILE:${target}>\t${_place}$<TARGET_FILE_NAME:${target}>\t${_kind}\t${_allowed}\t${_exports}")
  set_property(GLOBAL APPEND PROPERTY VELD_SHIPPED_TARGETS ${target})
endfunction()

# The documents every archive carries, the manifest of shipped files
# (<build>/shipped.tsv: build file, place in the archive, kind, allowed imports,
# exports) and the import check over it.
function(veld_ship_done)
  math(EXPR VELD_SHIP_WIDTH "${CMAKE_SIZEOF_VOID_P} * 8")
  if(WIN32)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
      ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
      @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt
      ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt DESTINATION ${VELD_SHIP_DOCS})
  else()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/README-linux.txt
      ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt ${PROJECT_SOURCE_DIR}/LICENSE
      DESTINATION ${VELD_SHIP_DOCS})
  endif()
  list(TRANSFORM VELD_SHIP_MANUAL_FILES PREPEND ${PROJECT_SOURCE_DIR}/docs/
    OUTPUT_VARIABLE _manuals)
  install(FILES ${_manuals} DESTINATION ${VELD_SHIP_MANUALS})
  get_property(_lines GLOBAL PROPERTY VELD_SHIPPED_LINES)
  list(JOIN _lines "\n" _content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/shipped.tsv CONTENT "${_content}\n")

  # A sanitized build needs its sanitizers' runtimes and never ships: no check there.
  if(VELD_BUILD_TESTS AND NOT VELD_SANITIZE)
    set(_check ${PROJECT_SOURCE_DIR}/tests/release/check_imports.sh)
    add_test(NAME release.imports COMMAND bash ${_check} ${CMAKE_BINARY_DIR}/shipped.tsv)
    # The check itself must catch a file that imports more than it may: every shipped
    # file against an empty list of allowed libraries must be refused.
    add_test(NAME release.imports_refuses_more COMMAND bash ${_check} --expect-refusal
      ${CMAKE_BINARY_DIR}/shipped.tsv)
    set_tests_properties(release.imports release.imports_refuses_more PROPERTIES
      LABELS release TIMEOUT 120)
  endif()
endfunction()
