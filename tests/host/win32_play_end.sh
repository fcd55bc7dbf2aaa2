#!/usr/bin/env bash
# veld-host.exe play under Wine ends with the capture's last samples: the tone
# capture (a little longer than the plug-in's 2-second ring, its last 0.3 s at
# 880 Hz) played through the rsp00 DLL and Wine's DirectSound into the private
# sound server's null sink; the last 50 ms heard must be at 880 Hz, not
# the older samples the looping buffer holds past the last byte written. Then the
# same play through veld_recorder.dll wrapping that DLL leaves one capture, of every
# task: the play is paced by the plug-in's own buffer, in one pass.
#
#   win32_play_end.sh --scenario RUN_SCENARIO --source-dir DIR --exe VELD_HOST_EXE
#                     --rsp00-dll PLUGIN.dll --recorder-dll RECORDER.dll
#
# The Linux build's bin folder comes from $VELD_NATIVE_BIN (host_make_test_capture
# and veld-tone-peak); without it the test is skipped (exit 77).
set -euo pipefail

source "$(dirname "$0")/win32_host_common.sh"

"$native/host_make_test_capture" tone tone.vcap
cp "$dll" veld_audio_rsp00.dll
bash "$scenario" --source-dir "$source_dir" --sound pulse --listen 880 --ending 0.05 \
    --tone-peak "$native/veld-tone-peak" -- "$exe" play veld_audio_rsp00.dll tone.vcap -q

[[ -n $recorder_dll ]] || { echo "win32_play_end: missing --recorder-dll" >&2; exit 2; }
# Windows looks for a library in the program's folder first: the program goes beside
# the libraries, and the recorder finds its settings beside itself.
cp "$exe" veld-host.exe
cp "$recorder_dll" veld_recorder.dll
mkdir captures
printf 'plugin = veld_audio_rsp00.dll\ncaptures = captures\n' >veld_recorder.ini
bash "$scenario" --source-dir "$source_dir" --sound pulse -- ./veld-host.exe play \
    veld_recorder.dll tone.vcap -q
shopt -s nullglob
written=(captures/*.vcap)
[[ ${#written[@]} == 1 ]] ||
    { echo "FAIL: play through the recorder wrote ${#written[@]} captures, not 1"; exit 1; }
"$native/veld-host" info "${written[0]}" | grep -qx 'tasks: 200' ||
    { echo "FAIL: the capture the recorder wrote does not hold the play's 200 tasks"; exit 1; }
echo "PASS: play through the recorder wrote one capture of the play"
