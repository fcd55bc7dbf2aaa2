#!/usr/bin/env bash
# veld-host.exe under Wine keeps the habits the Linux build keeps: it names a Linux
# library as such, takes the plug-in's message boxes and stops on a refused list with
# the task named, leaves no file behind when it fails, writes a WAV to standard
# output and replaces an existing file only with a complete one.
#
#   win32_habits.sh --scenario RUN_SCENARIO --source-dir DIR --exe VELD_HOST_EXE
#                   --rsp00-dll PLUGIN.dll
#
# The Linux build's bin folder comes from $VELD_NATIVE_BIN (host_make_test_capture,
# veld-host and the rsp00 .so); without it the test is skipped (exit 77).
set -euo pipefail

source "$(dirname "$0")/win32_host_common.sh"

# Runs veld-host.exe; its stdout in out.txt (CRs dropped), stderr in err.txt, and
# the exit code the scenario saw in $code.
host() {
    bash "$scenario" --source-dir "$source_dir" -- "$exe" "$@" >run.txt 2>err.txt || true
    code=$(scenario_code run.txt)
    code=${code:--1}
    # The program's bytes come first; the scenario's verdict lines follow them.
    cp run.txt out.bin
    tr -d '\r' <err.txt >err.clean
}
says() { grep -qF -- "$1" err.clean && echo 0 || echo 1; }
listing() { ls -A | grep -Ev '^(run\.txt|err\.txt|err\.clean|out\.bin|drives)$' | sort | tr '\n' ' '; }

cp "$dll" rsp00.dll
"$native/host_make_test_capture" rsp00 rsp00.vcap
"$native/host_make_test_capture" extended extended.vcap
"$native/veld-host" render "$native/veld_audio_rsp00.so" rsp00.vcap -o linux.wav --quiet
printf '\177ELF\002\001\001' >linux.so
head -c 512 /dev/zero >>linux.so

host info linux.so
check $((code != 1)) "info on an ELF file exits 1 (exit code $code)"
check "$(says "linux.so is a Linux shared library; this veld-host loads Windows plug-ins")" "info names a Linux library as one: $(head -n1 err.clean)"

# A DLL whose header offset points far past the bytes read: the loader's own refusal,
# never a read beyond them.
{ printf 'MZ'; head -c 58 /dev/zero; printf '\374\377\377\377'; head -c 448 /dev/zero; } >far.dll
host info far.dll
check $((code != 1)) "info on a DLL with a header offset past its bytes exits 1 (exit code $code)"
check "$(says "cannot load plug-in far.dll: ")" "the loader's refusal of it is reported: $(head -n1 err.clean)"

before=$(listing)
host render rsp00.dll extended.vcap -o refused.wav
check $((code != 1)) "a render of a refused list exits 1 (exit code $code)"
check "$(says "task 0: the plug-in raised a message box over its list: [Sound - HLE] Wrong UCODE ... hmm ... Sound blocked")" "the refused list is reported with its task: $(grep -F 'task 0' err.clean | head -n1)"
check $([[ $(listing) == "$before" ]]; echo $?) "the failed render leaves nothing behind ($(listing))"

host render rsp00.dll rsp00.vcap -o missing/out.wav
check $((code != 1)) "a render into a missing folder exits 1 (exit code $code)"
check "$(says "cannot create WAV missing/out.wav: no such file or directory")" "the missing folder is reported: $(head -n1 err.clean)"

host render rsp00.dll rsp00.vcap -o - --quiet
check $((code != 0)) "a render to standard output exits 0 (exit code $code)"
check $(cmp -s -n "$(stat -c %s linux.wav)" out.bin linux.wav; echo $?) \
    "the WAV on standard output is the Linux render, byte for byte"

printf 'old' >kept.wav
host render rsp00.dll rsp00.vcap -o kept.wav --quiet
check $(cmp -s kept.wav linux.wav; echo $?) "an existing WAV is replaced by the complete render"
expected=$(printf '%s\n' $before kept.wav | sort | tr '\n' ' ')
check $([[ $(listing) == "$expected" ]]; echo $?) "no temporary file is left beside it ($(listing))"

summary
