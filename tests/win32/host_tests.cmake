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

# The habits: messages, message boxes, no leftovers, standard output, replacing.
add_test(NAME win32.host.habits
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/host/win32_habits.sh
    --scenario ${PROJECT_SOURCE_DIR}/tests/win32/run_scenario.sh
    --source-dir ${PROJECT_SOURCE_DIR}
    --exe $<TARGET_FILE:veld-host>
    --rsp00-dll $<TARGET_FILE:${VELD_RSP00_DLL}>)
set_tests_properties(win32.host.habits PROPERTIES LABELS "wine" TIMEOUT 300 SKIP_RETURN_CODE 77)

# Ctrl-C under Wine: the console control handler stops a play with exit code 130.
add_test(NAME win32.host.stop
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/host/win32_stop.sh
    --scenario ${PROJECT_SOURCE_DIR}/tests/win32/run_scenario.sh
    --source-dir ${PROJECT_SOURCE_DIR}
    --exe $<TARGET_FILE:veld-host>
    --rsp00-dll $<TARGET_FILE:${VELD_RSP00_DLL}>)
set_tests_properties(win32.host.stop PROPERTIES LABELS "wine" TIMEOUT 300 SKIP_RETURN_CODE 77)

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
