# Include roots per target. Every header is included by its folder and name
# ("kernels/adpcm.h"), but no target sees the whole tree: veld_layer(<target>
# <folder>) gives <target> (and everything that links it) an include root of its own
# under the build dir that holds just a link to <folder>. A library therefore sees
# the folders of the libraries it links and nothing else, and a layer cannot include
# one above it by accident; docs/architecture.md says which folder may use which.
function(veld_layer target folder)
  set(_root ${CMAKE_BINARY_DIR}/layers/${folder})
  set(_link ${_root}/${folder})
  set(_points_at "")
  if(IS_SYMLINK ${_link})
    file(READ_SYMLINK ${_link} _points_at)
  endif()
  # Made afresh when missing or left pointing at another checkout.
  if(NOT _points_at STREQUAL "${PROJECT_SOURCE_DIR}/${folder}")
    file(REMOVE ${_link})
    file(MAKE_DIRECTORY ${_root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${_link} SYMBOLIC)
  endif()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${_root})
  elseif(_type MATCHES "EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY")
    target_include_directories(${target} PRIVATE ${_root})
  else()
    target_include_directories(${target} PUBLIC ${_root})
  endif()
endfunction()
