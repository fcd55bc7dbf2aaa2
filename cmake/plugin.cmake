# veld_plugin(NAME <file name> SOURCES ... LIBS ...)
# A plug-in is a shared library that a host opens by file name: no "lib"
# prefix, exports by undecorated C name and nothing else of ours.
function(veld_plugin target)
  cmake_parse_arguments(P "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${P_SOURCES})
  target_link_libraries(${target} PRIVATE ${P_LIBS} veld_warnings)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${P_OUTPUT_NAME})
  if(WIN32)
    # cdecl exports, no runtime DLLs beside Windows' own.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
      -Wl,--kill-at -Wl,--enable-stdcall-fixup)
  else()
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  endif()
endfunction()
