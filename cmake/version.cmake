# The one version of everything Veld builds and ships: the project version of the
# top-level project() call. A build of the commit tagged v<version> is that
# version; any other build adds where it stands from git: the commits since that
# tag (or since the first commit, before the tag exists) and the abbreviated commit,
# e.g. 0.1-42-g1a2b3c4. A tree without git history is the bare project version.
# VELD_VERSION (cache) overrides all of this. Sets VELD_VERSION and writes
# <build>/generated/veld_version.h, which target veld_version carries, and
# <build>/veld_version.txt, which scripts/package names the archives by.
set(VELD_VERSION "" CACHE STRING "Version to build instead of the one derived from git")

function(_veld_git_version out)
  set(${out} "${PROJECT_VERSION}" PARENT_SCOPE)
  find_package(Git QUIET)
  if(NOT GIT_FOUND)
    return()
  endif()
  set(_git ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR})
  execute_process(COMMAND ${_git} rev-parse --short=7 HEAD
    OUTPUT_VARIABLE _commit RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT _rc EQUAL 0)
    return()
  endif()
  # Reconfigure when HEAD moves, so the version never describes an older commit.
  foreach(_ref HEAD packed-refs)
    execute_process(COMMAND ${_git} rev-parse --git-path ${_ref}
      OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    list(APPEND _watch ${_path})
  endforeach()
  execute_process(COMMAND ${_git} symbolic-ref -q HEAD
    OUTPUT_VARIABLE _branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_branch)
    execute_process(COMMAND ${_git} rev-parse --git-path ${_branch}
      OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    list(APPEND _watch ${_path})
  endif()
  foreach(_path IN LISTS _watch)
    if(NOT IS_ABSOLUTE ${_path})
      set(_path ${PROJECT_SOURCE_DIR}/${_path})
    endif()
    if(EXISTS ${_path})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_path})
    endif()
  endforeach()

  set(_tag v${PROJECT_VERSION})
  execute_process(COMMAND ${_git} rev-list --count ${_tag}..HEAD
    OUTPUT_VARIABLE _since RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT _rc EQUAL 0)
    execute_process(COMMAND ${_git} rev-list --count HEAD
      OUTPUT_VARIABLE _since OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  elseif(_since EQUAL 0)
    return()  # the release itself
  endif()
  set(${out} "${PROJECT_VERSION}-${_since}-g${_commit}" PARENT_SCOPE)
endfunction()

if(NOT VELD_VERSION)
  _veld_git_version(_veld_version)
  set(VELD_VERSION ${_veld_version})
endif()
message(STATUS "Veld version ${VELD_VERSION}")

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/veld_version.txt CONTENT "${VELD_VERSION}\n")
configure_file(${CMAKE_CURRENT_LIST_DIR}/veld_version.h.in
  ${CMAKE_BINARY_DIR}/generated/veld_version.h @ONLY)
add_library(veld_version INTERFACE)
target_include_directories(veld_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
