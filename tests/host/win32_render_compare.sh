#!/usr/bin/env bash
# The Windows build's veld-host.exe renders under Wine exactly what the Linux
# build renders: the same capture through the same plug-in source must give the
# same WAV, byte for byte; info and trace must print the same lines.
#
#   win32_render_compare.sh --scenario RUN_SCENARIO --source-dir DIR --exe VELD_HOST_EXE
#                           --set rsp00|extended --dll PLUGIN.dll [--demo]
#
# The Linux build's bin folder comes from $VELD_NATIVE_BIN (veld-host,
# host_make_test_capture and the .so plug-ins); without it the test is skipped
# (exit 77). --demo compares the built-in demo instead of the small test capture.
set -euo pipefail

scenario="" source_dir="" exe="" set="" dll="" demo=0
while (($#)); do
    case "$1" in
    --scenario) scenario=$2; shift 2 ;;
    --source-dir) source_dir=$2; shift 2 ;;
    --exe) exe=$2; shift 2 ;;
    --set) set=$2; shift 2 ;;
    --dll) dll=$2; shift 2 ;;
    --demo) demo=1; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "win32_render_compare: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -n $scenario && -n $exe && -n $set && -n $dll ]] || { echo "win32_render_compare: missing options" >&2; exit 2; }

native=${VELD_NATIVE_BIN:-}
if [[ -z $native ]]; then
    echo "SKIPPED: VELD_NATIVE_BIN is not set (the Linux build's bin folder)"
    exit 77
fi
for f in veld-host "veld_audio_$set.so"; do
    [[ -e $native/$f ]] || { echo "FAIL: $native/$f is missing"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/veld-host-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export VELD_DRIVE_ROOT=$work/drives

if ((demo)); then
    "$native/veld-host" demo --set "$set" -o demo --plugins "$native" --no-compress \
        --no-spectrogram --quiet
    capture=demo/demo-$set.vcap
    linux_wav=demo/demo-$set.wav
else
    [[ -x $native/host_make_test_capture ]] || { echo "FAIL: $native/host_make_test_capture is missing"; exit 1; }
    "$native/host_make_test_capture" "$set" test.vcap
    capture=test.vcap
    linux_wav=linux.wav
    "$native/veld-host" render "$native/veld_audio_$set.so" "$capture" -o "$linux_wav" --quiet
fi
[[ -s $linux_wav ]] || { echo "FAIL: the Linux build rendered nothing"; exit 1; }

# Relative names: Wine runs with this folder as its current directory.
# The DLL keeps its build's name: info tells the build by it.
plugin=veld_audio_$set.dll
cp "$dll" "$plugin"
bash "$scenario" --source-dir "$source_dir" -- "$exe" render "$plugin" "$capture" -o windows.wav --quiet

if cmp -s "$linux_wav" windows.wav; then
    echo "PASS: the Windows render of $(basename "$capture") through $(basename "$dll") equals the Linux one ($(stat -c %s windows.wav) bytes)"
else
    echo "FAIL: the Windows render differs from the Linux one"
    cmp "$linux_wav" windows.wav | head -n 3 || true
    ls -l "$linux_wav" windows.wav 2>/dev/null || true
    exit 1
fi

# The same listing from both builds: what info finds in the plug-in (after the
# line that names its file) and the trace of the capture.
if ((!demo)); then
    windows_output() { # the program's own lines, without the wrapper's verdicts or CRs
        bash "$scenario" --source-dir "$source_dir" -- "$exe" "$@" | tr -d '\r' | grep -Ev '^(PASS|FAIL): '
    }
    "$native/veld-host" info "$native/veld_audio_$set.so" | tail -n +2 >linux-info.txt
    windows_output info "$plugin" | tail -n +2 >windows-info.txt
    if cmp -s linux-info.txt windows-info.txt && [[ -s linux-info.txt ]]; then
        echo "PASS: info lists the same record and exports in both builds"
    else
        echo "FAIL: info differs between the builds"; diff linux-info.txt windows-info.txt || true; exit 1
    fi
    "$native/veld-host" trace "$capture" --set "$set" >linux-trace.txt
    windows_output trace "$capture" --set "$set" >windows-trace.txt
    if cmp -s linux-trace.txt windows-trace.txt && [[ -s linux-trace.txt ]]; then
        echo "PASS: trace lists the same $(wc -l <linux-trace.txt) lines in both builds"
    else
        echo "FAIL: trace differs between the builds"; diff linux-trace.txt windows-trace.txt || true; exit 1
    fi
fi

# Captures of the current version, compressed and cut short: the Windows build
# reads them as the Linux one does (when it was built with zstd), and says the
# same of them.
if ((!demo)); then
    "$native/veld-host" convert "$capture" z.vcap
    "$native/veld-host" convert "$capture" v1.vcap --version 1 --no-compress
    head -c "$(($(stat -c %s z.vcap) - 20))" z.vcap >cut.vcap
    head -c "$(($(stat -c %s "$capture") - 100))" "$capture" >cut-plain.vcap
    "$native/veld-host" render "$native/veld_audio_$set.so" cut-plain.vcap -o linux-cut.wav --quiet 2>/dev/null
    if windows_output info z.vcap >windows-z-info.txt 2>&1; then
        for c in z.vcap cut.vcap cut-plain.vcap v1.vcap; do
            "$native/veld-host" info "$c" >"linux-$c.txt"
            windows_output info "$c" >"windows-$c.txt"
            if cmp -s "linux-$c.txt" "windows-$c.txt"; then
                echo "PASS: info says the same of $c in both builds ($(grep '^state:' "linux-$c.txt"))"
            else
                echo "FAIL: info of $c differs between the builds"; diff "linux-$c.txt" "windows-$c.txt" || true; exit 1
            fi
        done
        for c in z.vcap v1.vcap; do
            bash "$scenario" --source-dir "$source_dir" -- "$exe" render "$plugin" "$c" -o "windows-$c.wav" --quiet
            if cmp -s "$linux_wav" "windows-$c.wav"; then
                echo "PASS: the Windows render of $c equals the Linux one"
            else
                echo "FAIL: the Windows render of $c differs"; exit 1
            fi
        done
        bash "$scenario" --source-dir "$source_dir" -- "$exe" render "$plugin" cut-plain.vcap -o windows-cut.wav --quiet
        if cmp -s linux-cut.wav windows-cut.wav && [[ $(stat -c %s linux-cut.wav) -lt $(stat -c %s "$linux_wav") ]]; then
            echo "PASS: the Windows render of the cut capture equals the Linux one (its whole tasks)"
        else
            echo "FAIL: the renders of the cut capture differ"; exit 1
        fi
    elif grep -q zstd windows-z-info.txt; then
        echo "PASS: this Windows build has no zstd and says so: $(grep zstd windows-z-info.txt | head -n 1)"
    else
        echo "FAIL: the Windows build cannot read a compressed capture"; cat windows-z-info.txt; exit 1
    fi
fi
