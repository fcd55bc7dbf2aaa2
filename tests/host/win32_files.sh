#!/usr/bin/env bash
# veld-host.exe under Wine and the files it is handed: a plug-in named by a relative
# name is the file in the current folder, never a DLL of the same name beside
# veld-host.exe (where Windows' DLL search looks first), and `info` prints its full
# path; a temporary output that a run killed outright (SIGKILL: no handler runs)
# left behind is recognisable by its name and removed by the next run that writes
# the same target.
#
#   win32_files.sh --scenario RUN_SCENARIO --source-dir DIR --exe VELD_HOST_EXE
#                  --rsp00-dll PLUGIN.dll
#
# The Linux build's bin folder comes from $VELD_NATIVE_BIN (host_make_test_capture);
# without it the test is skipped (exit 77). Veld_Adaptoid.dll beside the DLL is the
# other library of the same name.
set -uo pipefail

source "$(dirname "$0")/win32_host_common.sh"

# Runs veld-host.exe (the program given first) in the current folder; its stdout in
# out.txt without CRs, stderr in err.txt, the exit code the scenario saw in $code.
host() {
    bash "$scenario" --source-dir "$source_dir" -- "$@" >run.txt 2>err.txt </dev/null || true
    code=$(scenario_code run.txt)
    code=${code:--1}
    tr -d '\r' <run.txt >out.txt
}

# ---- the plug-in named is the file loaded
adaptoid=$(dirname "$dll")/Veld_Adaptoid.dll
[[ -f $adaptoid ]] || { echo "FAIL: $adaptoid is missing"; exit 1; }
mkdir app here
cp "$exe" app/veld-host.exe
cp "$adaptoid" app/audio.dll  # what the DLL search would find first
cp "$dll" here/audio.dll
for name in audio.dll '.\audio.dll' '..\here\audio.dll'; do
    cd here
    host "$work/app/veld-host.exe" info "$name"
    cd ..
    line=$(head -n1 here/out.txt)
    check $((code != 0)) "info $name from the plug-in's folder exits 0 (exit code $code)"
    [[ $line =~ ^plugin:\ [A-Za-z]:\\.*\\here\\audio\.dll$ ]]
    check $? "info $name prints the full path of the file in the current folder ($line)"
    grep -q '^type: 3 (audio)' here/out.txt
    check $? "info $name loaded the audio DLL in the current folder, not the input DLL beside veld-host.exe"
done

# ---- a killed run's temporary output: SIGKILL, and SIGTERM and SIGHUP (which
# Wine may turn into an end as hard), then a run that writes the same target
"$native/host_make_test_capture" rsp00 rsp00.vcap
cp "$dll" rsp00.dll
mkfifo never
printf x >.out.~veld-1-1.wav.keep  # not of our shape
for signal in KILL TERM HUP; do
    # Held open and never written: the render waits on standard input, its output begun.
    sleep 100000 >never &
    held=$!
    bash "$scenario" --source-dir "$source_dir" -- "$exe" render rsp00.dll - -o out.wav -q \
        <never >kill-run.txt 2>&1 &
    render=$!
    left=""
    for _ in $(seq 3000); do
        left=$(ls -A | grep -E '^\.out\.~veld-[0-9]+-[0-9a-f]+\.wav$' || true)
        [[ -n $left ]] && break
        sleep 0.1
    done
    check $([[ -n $left ]]; echo $?) "SIG$signal: the render made its temporary output (${left:-none})"
    # Wine names the process after the program; only this test's has "- -o out.wav".
    for p in $(pgrep -x veld-host.exe || true); do
        tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q -- 'rsp00.dll - -o out.wav' &&
            kill "-$signal" "$p"
    done
    wait "$render" || true
    kill "$held" 2>/dev/null; wait "$held" 2>/dev/null || true
    held=""
    echo "after SIG$signal: $(ls -A | grep -E '^\.out\.~' | tr '\n' ' ')"
    if [[ $signal == KILL ]]; then
        [[ -n $left && -f $left ]]; check $? "SIGKILL left the temporary output behind ($left)"
    fi

    host "$exe" render rsp00.dll rsp00.vcap -o out.wav -q
    check $((code != 0)) "SIG$signal: the next render of out.wav exits 0 (exit code $code)"
    [[ -s out.wav ]]; check $? "SIG$signal: it wrote out.wav"
    remaining=$(ls -A | grep -E '^\.out\.' | tr '\n' ' ')
    [[ $remaining == ".out.~veld-1-1.wav.keep " ]]
    check $? "SIG$signal: nothing of the killed run is left, every other file is (${remaining:-none})"
    rm -f out.wav
done

summary
