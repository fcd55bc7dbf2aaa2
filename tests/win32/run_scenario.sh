#!/usr/bin/env bash
# Runs one test program of a Windows build under Wine of the program's width (32-bit
# Wine for the Win32 build, wine64 for the Win64 one), in a Wine prefix of its own,
# with what its scenario needs around it: a display for message boxes, the private
# PulseAudio (or certainly no sound at all), and a listener on the null sink.
#
#   run_scenario.sh [options] -- program.exe [args...]
#     --source-dir DIR   the source tree (for scripts/with-sound-server)
#     --sound pulse      run with the private PulseAudio (started here if none is up)
#     --sound none       run with no sound server reachable and no sound device
#     --display          run with an X display (Xvfb started here if none is up)
#     --listen HZ        record the null sink meanwhile; its spectral peak must lie
#                        within 1% of HZ (needs veld-tone-peak, see --tone-peak)
#     --markers          record the null sink meanwhile and hold the marker bursts in
#                        it against the send times the program writes to
#                        $VELD_PACE_MARKERS (veld-host pace, veld-pace-live), with
#                        veld-markers found beside veld-tone-peak: each heard once,
#                        in order, in step
#     --ending SECONDS   with --listen: only the last SECONDS of sound count (what
#                        was heard last)
#     --level-file PATH  with --listen: write how loud it was heard there
#                        (veld-tone-peak --level)
#     --tone-peak PATH   veld-tone-peak of a native build (else $VELD_TONE_PEAK, else
#                        the first of build/{linux-ci,linux,wine}/bin/veld-tone-peak)
#     --in-step FILE     a copy of the plug-in FILE with a veld_audio.ini of
#                        timing = in-step beside it, in the scenario's own folder:
#                        "{plugin}" in the program's arguments names it
#     --expect-file REL  REL must exist inside the prefix afterwards (drive_c/...)
#     --drive-d          give the prefix a drive D: (folder drive_d) as well
#
# Environment: WINEPREFIX, when it names a booted prefix of the program's width, is
# cloned instead of booting a new one (scripts/test makes one per run). Exit 0 only
# when the program and every check here passed, 1 otherwise, 2 for bad usage.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
sound=""
display=0
drive_d=0
listen=""
markers=0
ending=()
level_file=""
tone_peak="${VELD_TONE_PEAK:-}"
expect_files=()
in_step=""
original_args=("$@")
while (($#)); do
    case "$1" in
    --source-dir) src=$2; shift 2 ;;
    --sound) sound=$2; shift 2 ;;
    --display) display=1; shift ;;
    --listen) listen=$2; shift 2 ;;
    --markers) markers=1; shift ;;
    --ending) ending=(--ending "$2"); shift 2 ;;
    --level-file) level_file=$2; shift 2 ;;
    --tone-peak) [[ -n $2 ]] && tone_peak=$2; shift 2 ;;
    --expect-file) expect_files+=("$2"); shift 2 ;;
    --drive-d) drive_d=1; shift ;;
    --in-step) in_step=$2; shift 2 ;;
    --) shift; break ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "run_scenario: unknown option $1" >&2; exit 2 ;;
    esac
done
(($#)) || { echo "run_scenario: no program given" >&2; exit 2; }
source "$src/tests/win32/wine_width.sh"
width=$(pe_width "$1") || { echo "run_scenario: $1 is not a Windows program" >&2; exit 2; }
wine=$(wine_loader "$width")

if [[ -n $listen ]] || ((markers)); then
    if [[ -z $tone_peak ]]; then
        for dir in linux-ci linux wine; do
            if [[ -x $src/build/$dir/bin/veld-tone-peak ]]; then
                tone_peak=$src/build/$dir/bin/veld-tone-peak
                break
            fi
        done
    fi
    if [[ -z $tone_peak || ! -x $tone_peak ]]; then
        echo "FAIL: veld-tone-peak not found (build the native preset or set VELD_TONE_PEAK)"
        exit 1
    fi
fi

pulse_up() { pactl info >/dev/null 2>&1 && pactl list short sinks 2>/dev/null | grep -q capture; }

# The private sound server: reuse the one the test command started, else run this
# whole scenario under a new one.
if [[ $sound == pulse ]] && ! pulse_up; then
    if [[ -z ${VELD_SCENARIO_SOUND_WRAPPED:-} && -f $src/scripts/with-sound-server ]]; then
        export VELD_SCENARIO_SOUND_WRAPPED=1
        exec bash "$src/scripts/with-sound-server" bash "$0" "${original_args[@]}"
    fi
    echo "FAIL: no private PulseAudio with a \"capture\" sink is reachable"
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/veld-wine.XXXXXX")
# Wine keeps its server's folder (wine-XXXXXX) in TMPDIR: in ours, it goes with us.
export TMPDIR=$work
xvfb_pid=""
parec_pid=""
prefix=""
cleanup() {
    set +e  # stop everything even when one of them is gone already
    if [[ -n $parec_pid ]]; then kill "$parec_pid" 2>/dev/null; wait "$parec_pid" 2>/dev/null; fi
    if [[ -n $prefix ]]; then WINEPREFIX=$prefix wineserver -k 2>/dev/null; fi
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
    rm -rf "$work"
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
check() { # check <ok 0|1> <what>
    if [[ $1 == 0 ]]; then echo "PASS: $2"; else echo "FAIL: $2"; failures=$((failures + 1)); fi
}

export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH
WINEARCH=$(wine_arch "$width")
export WINEDLLOVERRIDES="mscoree,mshtml="

if [[ $sound == none ]]; then
    # No server anywhere: a runtime dir without a socket, no autospawn, no address.
    mkdir -m 700 "$work/run"
    printf 'autospawn = no\n' >"$work/client.conf"
    export XDG_RUNTIME_DIR=$work/run PULSE_CLIENTCONFIG=$work/client.conf
    unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_COOKIE
    if pactl info >/dev/null 2>&1; then
        echo "FAIL: a sound server is still reachable; cannot test the no-sound case"
        exit 1
    fi
fi

if ((display)) && ! { [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; }; then
    # -displayfd picks a free display and writes its number once it accepts clients.
    # The file is there before Xvfb is: the wait below may read it first.
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    number=""
    for _ in $(seq 100); do
        number=$(tr -dc 0-9 <"$work/display")
        [[ -n $number ]] && break
        sleep 0.1
    done
    [[ -n $number ]] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=:$number
fi

# A prefix of our own: a clone of the run's prefix when it has the program's width
# (hard links, with the registry copied since Wine rewrites it), else a freshly
# booted one.
prefix=$work/prefix
if [[ -n ${WINEPREFIX:-} && -f $WINEPREFIX/system.reg && $(prefix_arch "$WINEPREFIX") == "$WINEARCH" ]]; then
    cp -al "$WINEPREFIX" "$prefix" 2>/dev/null || { rm -rf "$prefix"; cp -a "$WINEPREFIX" "$prefix"; }
    for reg in system.reg user.reg userdef.reg; do
        [[ -f $prefix/$reg ]] && cp --remove-destination "$WINEPREFIX/$reg" "$prefix/$reg"
    done
    rm -f "$prefix/wineserver"
else
    WINEPREFIX=$prefix "$wine" wineboot -i >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
fi
export WINEPREFIX=$prefix
if ((drive_d)); then
    mkdir -p "$prefix/drive_d"
    ln -sfn ../drive_d "$prefix/dosdevices/d:"
fi

if [[ $sound == none ]] && compgen -G '/dev/snd/pcm*' >/dev/null; then
    # This machine has a sound card: keep Wine off ALSA so that no device is found.
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
fi

if [[ -n $listen ]] || ((markers)); then
    ((markers)) && export VELD_PACE_MARKERS="Z:$work/sent.txt"
    source "$src/tests/support/listen.sh"
    listen_start "$work/heard.raw"
    parec_pid=$listen_pid
fi

if [[ -n $in_step ]]; then
    mkdir -p "$work/plugin"
    cp "$in_step" "$work/plugin/"
    printf 'timing = in-step\n' >"$work/plugin/veld_audio.ini"
    program=("$@")
    set -- "${program[@]//\{plugin\}/$work/plugin/$(basename "$in_step")}"
fi

set +e
"$wine" "$@"
rc=$?
set -e
check "$rc" "$(basename "$1") exits 0 (exit code $rc)"

if [[ -n $listen ]] || ((markers)); then
    sleep 0.3
    kill "$parec_pid" 2>/dev/null
    wait "$parec_pid" 2>/dev/null || true
    parec_pid=""
    bytes=$(stat -c %s "$work/heard.raw")
    sox -t raw -r 44100 -e signed-integer -b 16 -c 2 "$work/heard.raw" "$work/heard.wav" \
        2>"$work/sox.log" || true
fi
if ((markers)); then
    heard_ok=0
    verdict=$("$(dirname "$tone_peak")/veld-markers" "$work/heard.wav" "$work/sent.txt" 2>&1) ||
        heard_ok=$?
    check "$heard_ok" "$verdict"
fi
if [[ -n $listen ]]; then
    peak=$("$tone_peak" "${ending[@]}" "$work/heard.wav" 2>"$work/peak.log" | grep -Eo '[0-9]+(\.[0-9]+)?' | head -n1 || true)
    if [[ -z $peak ]]; then
        check 1 "a spectral peak in the recording ($bytes bytes): $(cat "$work/peak.log")"
    else
        near=0
        awk -v p="$peak" -v f="$listen" 'BEGIN { d = p - f; if (d < 0) d = -d; exit !(d <= f / 100) }' || near=1
        check $near "heard $peak Hz, within 1% of $listen Hz ($bytes bytes recorded)"
    fi
    if [[ -n $level_file ]]; then
        if "$tone_peak" --level "$work/heard.wav" >"$level_file" 2>>"$work/peak.log"; then
            check 0 "heard at level $(cat "$level_file")"
        else
            check 1 "a level in the recording: $(cat "$work/peak.log")"
        fi
    fi
fi

for rel in "${expect_files[@]}"; do
    found=0
    [[ -f $prefix/$rel ]] || found=1
    check $found "$rel exists in the test's Wine prefix"
done

exit $((failures > 0 ? 1 : 0))
