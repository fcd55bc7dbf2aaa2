# shellcheck shell=bash
# Sourced by the scripts that run veld-host.exe under Wine (win32_*.sh): their
# common options, checked, the Linux build's bin folder, a work folder of their own,
# and the few helpers they all use.
#
#   --scenario RUN_SCENARIO --source-dir DIR --exe VELD_HOST_EXE --rsp00-dll PLUGIN.dll
#   [--recorder-dll RECORDER.dll]
#
# Sets scenario, source_dir, exe, dll, recorder_dll and native ($VELD_NATIVE_BIN); --help prints
# the calling script's opening comment. Without VELD_NATIVE_BIN the caller is
# skipped (exit 77); a missing or unknown option exits 2.
#
# Then makes the work folder ($work), the current folder from here on and removed at
# exit, with the plug-ins' drives in it (VELD_DRIVE_ROOT); a process the caller holds
# while it runs ($held, a pid, "" when none) is ended before the folder goes.
scenario="" source_dir="" exe="" dll="" recorder_dll=""
_caller=$(basename "$0" .sh)
while (($#)); do
    case "$1" in
    --scenario) scenario=$2; shift 2 ;;
    --source-dir) source_dir=$2; shift 2 ;;
    --exe) exe=$2; shift 2 ;;
    --rsp00-dll) dll=$2; shift 2 ;;
    --recorder-dll) recorder_dll=$2; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "$_caller: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -n $scenario && -n $exe && -n $dll ]] || { echo "$_caller: missing options" >&2; exit 2; }
native=${VELD_NATIVE_BIN:-}
if [[ -z $native ]]; then
    echo "SKIPPED: VELD_NATIVE_BIN is not set (the Linux build's bin folder)"
    exit 77
fi

_name=${_caller#win32_}
work=$(mktemp -d "${TMPDIR:-/tmp}/veld-host-${_name//_/-}.XXXXXX")
held=""
_end_work() {
    if [[ -n $held ]]; then kill "$held" 2>/dev/null && wait "$held" 2>/dev/null; fi
    rm -rf "$work"
}
trap _end_work EXIT
cd "$work" || exit 1
export VELD_DRIVE_ROOT=$work/drives

# scenario_code FILE: the exit code run_scenario.sh saw, from its output in FILE
# (nothing when it saw none).
scenario_code() { grep -aEo 'exit code [0-9]+' "$1" | grep -Eo '[0-9]+$' | tail -n1 || true; }

# check STATUS TEXT: one PASS or FAIL line, counted; summary prints the counts and
# exits 1 if any check failed.
passes=0 failures=0
check() {
    if [[ $1 == 0 ]]; then
        echo "PASS: $2"; passes=$((passes + 1))
    else
        echo "FAIL: $2"; failures=$((failures + 1))
    fi
}
summary() {
    echo "$passes passed, $failures failed"
    exit $((failures > 0 ? 1 : 0))
}
