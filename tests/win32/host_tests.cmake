# veld-host.exe under Wine: its renders through each DLL must equal the Linux
# build's byte for byte, for the small test capture and for the built-in demo.
# scripts/test passes the Linux build's bin folder as VELD_NATIVE_BIN; without it
# these tests are skipped (exit 77).
foreach(build rsp00 extended)
  string(TOUPPER ${build} _B)
  set(_dll ${VELD_${_B}_DLL})
  foreach(what test demo)
    set(_name win32.host.${build}.render_${what})
    set(_demo_arg "")
    if(what STREQUAL "demo")
      set(_demo_arg --demo)
    endif()
    add_test(NAME ${_name}
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/host/win32_render_compare.sh
        --scenario ${PROJECT_SOURCE_DIR}/tests/win32/run_scenario.sh
        --source-dir ${PROJECT_SOURCE_DIR}
        --exe $<TARGET_FILE:veld-host>
        --set ${build}
        --dll $<TARGET_FILE:${_dll}> ${_demo_arg})
    set_tests_properties(${_name} PROPERTIES LABELS "wine" TIMEOUT 300 SKIP_RETURN_CODE 77)
  endforeach()
endforeach()

# veld_host_wine_script(<test> <script> [properties...]): one of tests/host/win32_*.sh
# on veld-host.exe, the rsp00 DLL and the recorder (see tests/host/win32_host_common.sh).
function(veld_host_wine_script name script)
  add_test(NAME ${name}
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/host/${script}
      --scenario ${PROJECT_SOURCE_DIR}/tests/win32/run_scenario.sh
      --source-dir ${PROJECT_SOURCE_DIR}
      --exe $<TARGET_FILE:veld-host>
      --rsp00-dll $<TARGET_FILE:${VELD_RSP00_DLL}>
      --recorder-dll $<TARGET_FILE:veld_recorder>)
  set_tests_properties(${name} PROPERTIES LABELS "wine" TIMEOUT 300 SKIP_RETURN_CODE 77 ${ARGN})
endfunction()

# The habits: messages, message boxes, no leftovers, standard output, replacing.
veld_host_wine_script(win32.host.habits win32_habits.sh)

# The files veld-host.exe is handed: the plug-in named is the one loaded, by its full
# path; a killed run's temporary output is removed by the next run.
veld_host_wine_script(win32.host.files win32_files.sh)

# Ctrl-C under Wine: the console control handler stops a play with exit code 130.
# It plays into the null sink: not while another test listens there.
veld_host_wine_script(win32.host.stop win32_stop.sh RESOURCE_LOCK veld_null_sink)

# The end of play under Wine: the capture's last samples are what is heard last.
veld_host_wine_script(win32.host.play_end win32_play_end.sh RESOURCE_LOCK veld_null_sink)

# veld-host.exe bench through each DLL under Wine, with no sound server: the plug-in
# streams into the recording DirectSound, and the report ends with the ratio.
foreach(build rsp00 extended)
  string(TOUPPER ${build} _B)
  veld_wine_test(win32.host.${build}.bench
    ARGS --sound none -- $<TARGET_FILE:veld-host> bench $<TARGET_FILE:${VELD_${_B}_DLL}>
      --set ${build} --tasks 5
    PROPERTIES PASS_REGULAR_EXPRESSION "ratio to floor: [0-9]+\\.[0-9][0-9]"
      FAIL_REGULAR_EXPRESSION "FAIL: ")
endforeach()
