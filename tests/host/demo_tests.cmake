# veld-host demo: the encoder's round trip, the demo through plug-ins and engines,
# what reaches each voice's resampler, and the pitch of every note.
veld_test(demo_encoder_test demo_encoder_test.cpp LIBS veld_host_demo veld_kernels LABELS demo)

veld_test(demo_render_test demo_render_test.cpp demo_engine_run.cpp
  LIBS veld_host_demo veld_host_core veld_rsp00_engine veld_extended_engine LABELS demo)
target_compile_definitions(demo_render_test PRIVATE
  VELD_RSP00_PLUGIN="$<TARGET_FILE:veld_audio_rsp00>"
  VELD_EXTENDED_PLUGIN="$<TARGET_FILE:veld_audio_extended>")
add_dependencies(demo_render_test veld_audio_rsp00 veld_audio_extended)

veld_test(demo_cli_test demo_cli_test.cpp demo_engine_run.cpp
  LIBS veld_host_demo veld_host_core veld_rsp00_engine veld_extended_engine LABELS demo)
target_compile_definitions(demo_cli_test PRIVATE
  VELD_HOST="$<TARGET_FILE:veld-host>"
  VELD_RSP00_PLUGIN="$<TARGET_FILE:veld_audio_rsp00>")
add_dependencies(demo_cli_test veld-host veld_audio_rsp00 veld_audio_extended)

veld_test(demo_pitch_test demo_pitch_test.cpp demo_engine_run.cpp
  LIBS veld_host_demo veld_rsp00_engine veld_extended_engine LABELS demo)

veld_test(demo_stream_test demo_stream_test.cpp demo_engine_run.cpp
  LIBS veld_host_demo veld_rsp00_engine veld_extended_engine LABELS demo)
