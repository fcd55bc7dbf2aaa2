#!/usr/bin/env bash
# Every shipped file imports only the system libraries it may, so that nothing ships
# that a user's machine lacks: a DLL's or .exe's import table against its list of
# system DLLs (names compared case-insensitively, as Windows does), a .so's or
# program's NEEDED entries against its list of sonames. A plug-in's exports are
# undecorated C names and, where its build limited them, exactly those.
#
#   check_imports.sh [--expect-refusal] MANIFEST
#     MANIFEST          <build>/shipped.tsv: build file, place in the archive, kind,
#                       allowed libraries (comma-separated), exports (comma-separated)
#     --expect-refusal  check the check: with every allowed list emptied, each file
#                       must be refused
# One line per check (PASS/FAIL), then "N passed, N failed"; exit 0 only when all passed.
set -uo pipefail

expect_refusal=0
if [[ ${1:-} == --expect-refusal ]]; then expect_refusal=1; shift; fi
manifest=${1:?usage: check_imports.sh [--expect-refusal] MANIFEST}
[[ -s $manifest ]] || { echo "FAIL: no manifest $manifest"; echo "0 passed, 1 failed"; exit 1; }

passed=0 failed=0
check() { # check <0 ok|1 not> <what>
    if [[ $1 == 0 ]]; then echo "PASS: $2"; passed=$((passed + 1)); else echo "FAIL: $2"; failed=$((failed + 1)); fi
}
lower() { tr '[:upper:]' '[:lower:]'; }

# The libraries a file imports, one a line: DLL names of a PE file, NEEDED of an ELF.
imports_of() {
    if [[ $(head -c 2 "$1") == MZ ]]; then
        objdump -p "$1" | awk '/^\tDLL Name: / { print $3 }'
    else
        objdump -p "$1" | awk '$1 == "NEEDED" { print $2 }'
    fi
}
# The names a file exports: a PE file's name table, an ELF's defined dynamic symbols.
exports_of() {
    if [[ $(head -c 2 "$1") == MZ ]]; then
        objdump -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
            on && /^\t\[ *[0-9]+\] / { print $NF; next } on { on = 0 }'
    else
        nm -D --defined-only "$1" | awk '{ print $NF }'
    fi
}

while IFS=$'\t' read -r file place kind allowed exports; do
    [[ -n $file ]] || continue
    if [[ ! -f $file ]]; then check 1 "$place: $file is built"; continue; fi
    ((expect_refusal)) && allowed=""
    found=$(imports_of "$file" | sort -u)
    if [[ -z $found ]]; then check 1 "$place: an import table was read"; continue; fi
    allowed_set=$(tr ',' '\n' <<<"$allowed" | lower | sort -u)
    extra=$(comm -23 <(lower <<<"$found" | sort -u) <(printf '%s\n' "$allowed_set" | sed '/^$/d'))
    if ((expect_refusal)); then
        [[ -n $extra ]]; check $? "$place is refused against an empty list (imports $(echo $found))"
        continue
    fi
    [[ -z $extra ]]; check $? "$place imports only $(echo $found) (allowed: ${allowed//,/ })${extra:+; not allowed: $(echo $extra)}"

    [[ $kind == plugin ]] || continue
    names=$(exports_of "$file" | sort -u)
    decorated=$(grep -Ev '^[A-Za-z_][A-Za-z0-9_]*$' <<<"$names" || true)
    [[ -n $names && -z $decorated ]]
    check $? "$place exports undecorated names only${decorated:+; decorated: $(echo $decorated)}"
    if [[ -n $exports ]]; then
        wanted=$(tr ',' '\n' <<<"$exports" | sort -u)
        [[ $names == "$wanted" ]]
        check $? "$place exports exactly its $(wc -l <<<"$wanted") interface functions$(
            [[ $names == "$wanted" ]] || echo "; differs: $(diff <(echo "$wanted") <(echo "$names") | grep '^[<>]' | tr '\n' ' ')")"
    fi
done <"$manifest"

echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
