#!/usr/bin/env bash
# veld-host.exe under Wine hears Ctrl-C: a play of the demo at 10 tasks a second
# (about a minute) through the rsp00 DLL and Wine's DirectSound, sent SIGINT once
# it runs, must end with exit code 130, well before the capture's end.
#
#   win32_stop.sh --scenario RUN_SCENARIO --source-dir DIR --exe VELD_HOST_EXE
#                 --rsp00-dll PLUGIN.dll
#
# The Linux build's bin folder comes from $VELD_NATIVE_BIN (veld-host and the .so
# plug-ins, for the demo's capture); without it the test is skipped (exit 77).
set -euo pipefail

source "$(dirname "$0")/win32_host_common.sh"

"$native/veld-host" demo --set rsp00 -o . --plugins "$native" --no-compress --no-spectrogram -q >/dev/null
cp "$dll" veld_audio_rsp00.dll
# The capture's name is this test's own: the process to signal is found by it.
mv demo-rsp00.vcap "stop-$$.vcap"

bash "$scenario" --source-dir "$source_dir" --sound pulse -- \
    "$exe" play veld_audio_rsp00.dll "stop-$$.vcap" --rate 10 -q >run.txt 2>err.txt &
held=$!
pid=""
for _ in $(seq 600); do
    # Wine names the process after the program; the scenario's shell shares the
    # command line but not the name.
    for p in $(pgrep -x veld-host.exe || true); do
        grep -qa "stop-$$.vcap" "/proc/$p/cmdline" 2>/dev/null && pid=$p
    done
    [[ -n $pid ]] && break
    sleep 0.1
done
[[ -n $pid ]] || { echo "FAIL: veld-host.exe did not start"; cat run.txt err.txt; exit 1; }
# Past its start-up, seen rather than slept on: the plug-in's DirectSound is mapped,
# so the capture is open and the handler in place (it is set before either).
for _ in $(seq 600); do
    grep -qi "dsound.dll" "/proc/$pid/maps" 2>/dev/null && break
    sleep 0.1
done
grep -qi "dsound.dll" "/proc/$pid/maps" 2>/dev/null ||
    { echo "FAIL: veld-host.exe never loaded the plug-in's DirectSound"; cat run.txt err.txt; exit 1; }
kill -INT "$pid"
wait "$held" || true
held=""

code=$(scenario_code run.txt)
if [[ $code == 130 ]] && grep -q "play: stopped" err.txt; then
    echo "PASS: Ctrl-C ended the play with exit code 130 ($(grep -F 'play: stopped' err.txt))"
else
    echo "FAIL: the play ended with exit code ${code:-none}, not 130"
    cat run.txt err.txt
    exit 1
fi
