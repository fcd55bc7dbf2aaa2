#!/usr/bin/env bash
# The recorder's round trip through veld-host: the demo replayed through the
# recorder wrapping an audio plug-in streams byte for byte what the plug-in streams
# on its own, and the capture the recorder wrote replays through the plain plug-in
# to the same bytes again.
#
#   round_trip.sh --host VELD_HOST --recorder RECORDER --plugin PLUGIN --set rsp00|extended
#                 [--native-bin DIR] [--wine RUN_SCENARIO --source-dir DIR]
#
# PLUGIN is the plug-in to wrap (an audio build, or another audio plug-in, which then
# replays the demo of SET). The demo captures come from the native veld-host in
# --native-bin (default: $VELD_NATIVE_BIN with --wine, which is skipped without it,
# else the folder of --host). With --wine, VELD_HOST and the
# libraries are the Windows build's, run under Wine through RUN_SCENARIO; the recorder
# then finds its inner plug-in through veld_recorder.ini beside it, as on Windows.
# Exit status 0 when both comparisons hold.
set -euo pipefail

host="" recorder="" plugin="" set="" native="" scenario="" source_dir=""
while (($#)); do
    case "$1" in
    --host) host=$2; shift 2 ;;
    --recorder) recorder=$2; shift 2 ;;
    --plugin) plugin=$2; shift 2 ;;
    --set) set=$2; shift 2 ;;
    --native-bin) native=$2; shift 2 ;;
    --wine) scenario=$2; shift 2 ;;
    --source-dir) source_dir=$2; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "round_trip: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -n $host && -n $recorder && -n $plugin && -n $set ]] || { echo "round_trip: missing options" >&2; exit 2; }
if [[ -n $scenario ]]; then
    native=${native:-${VELD_NATIVE_BIN:-}}
else
    native=${native:-$(dirname "$host")}
fi
if [[ -n $scenario && ! -x $native/veld-host ]]; then
    echo "SKIPPED: no native veld-host in '$native' to make the demo (VELD_NATIVE_BIN)"
    exit 77
fi

# Paths as given, taken before the script moves into its own folder.
host=$(realpath "$host") recorder=$(realpath "$recorder") plugin=$(realpath "$plugin")
[[ -z $native ]] || native=$(realpath "$native")
[[ -z $scenario ]] || scenario=$(realpath "$scenario")

work=$(mktemp -d "${TMPDIR:-/tmp}/veld-recorder-round-trip.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export VELD_DRIVE_ROOT=$work/drives

# Uncompressed, so that a Windows build without zstd reads it too.
"$native/veld-host" demo --set "$set" -o demo --plugins "$native" --no-compress --no-spectrogram \
    --quiet >/dev/null
cp demo/demo-$set.vcap demo.vcap

inner=$(basename "$plugin")
cp "$plugin" "$inner"
cp "$recorder" "$(basename "$recorder")"
recorder=$(basename "$recorder")
mkdir captures

run() {
    if [[ -n $scenario ]]; then
        bash "$scenario" --source-dir "$source_dir" -- "$host" "$@" >run.log 2>&1 || { cat run.log; return 1; }
    else
        "$host" "$@"
    fi
}
if [[ -n $scenario ]]; then
    # Windows looks for a library by name in the program's folder first: the
    # program goes beside the libraries, so these copies are the ones loaded.
    cp "$host" veld-host.exe
    host=veld-host.exe
    printf 'plugin = %s\ncaptures = captures\n' "$inner" >veld_recorder.ini
else
    export VELD_RECORDER_PLUGIN=$work/$inner VELD_RECORDER_CAPTURES=$work/captures
fi

run render "$inner" demo.vcap -o direct.wav --quiet
run render "$recorder" demo.vcap -o through.wav --quiet
[[ -s direct.wav ]] || { echo "FAIL: the plug-in streamed nothing"; exit 1; }
cmp direct.wav through.wav || { echo "FAIL: through the recorder the stream differs"; exit 1; }
echo "PASS: through the recorder, $inner streams the same bytes"

shopt -s nullglob
recorded=(captures/*.vcap)
[[ ${#recorded[@]} == 1 ]] || { echo "FAIL: ${#recorded[@]} captures written, not 1"; exit 1; }
run render "$inner" "${recorded[0]}" -o again.wav --quiet
cmp direct.wav again.wav || { echo "FAIL: the recorded capture replays to other bytes"; exit 1; }
echo "PASS: the recorded capture replays through $inner to the same bytes"
