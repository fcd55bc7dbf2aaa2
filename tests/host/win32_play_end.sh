#!/usr/bin/env bash
# veld-host.exe play under Wine ends with the capture's last samples: the tone
# capture (a little longer than the plug-in's 2-second ring, its last 0.3 s at
# 880 Hz) played through the rsp00 DLL and Wine's DirectSound into the private
# sound server's null sink; the last 50 ms heard must be at 880 Hz, not
# the older samples the looping buffer holds past the last byte written.
#
#   win32_play_end.sh --scenario RUN_SCENARIO --source-dir DIR --exe VELD_HOST_EXE
#                     --rsp00-dll PLUGIN.dll
#
# The Linux build's bin folder comes from $VELD_NATIVE_BIN (host_make_test_capture
# and veld-tone-peak); without it the test is skipped (exit 77).
set -euo pipefail

source "$(dirname "$0")/win32_host_args.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/veld-host-play-end.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$native/host_make_test_capture" tone tone.vcap
cp "$dll" veld_audio_rsp00.dll
bash "$scenario" --source-dir "$source_dir" --sound pulse --listen 880 --ending 0.05 \
    --tone-peak "$native/veld-tone-peak" -- "$exe" play veld_audio_rsp00.dll tone.vcap -q
