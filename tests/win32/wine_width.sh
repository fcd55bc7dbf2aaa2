# Sourced by the scripts that run Windows programs under Wine: which width a
# program is, and the Wine loader and prefix architecture of that width. Debian's
# `wine` wrapper always starts the 32-bit loader when wine32 is installed, so
# 64-bit programs go to wine64's loader by its path.
#
#   pe_width FILE          prints 32 or 64 from FILE's PE header (fails otherwise)
#   wine_loader WIDTH      prints the Wine loader for programs of that width
#   wine_arch WIDTH        prints the WINEARCH of a prefix for that width
#   prefix_arch PREFIX     prints win32 or win64 for a booted prefix (nothing if unknown)

pe_width() {
    local file=$1 pe machine
    [[ $(head -c 2 "$file" 2>/dev/null) == MZ ]] || return 1
    pe=$(od -An -t u4 -j 60 -N 4 "$file" | tr -d ' ')
    [[ $(od -An -c -j "$pe" -N 4 "$file" | tr -d ' ') == 'PE\0\0' ]] || return 1
    machine=$(od -An -t x2 -j $((pe + 4)) -N 2 "$file" | tr -d ' ')
    case $machine in
    014c) echo 32 ;;
    8664) echo 64 ;;
    *) return 1 ;;
    esac
}

wine_loader() {
    if [[ $1 == 64 ]]; then echo /usr/lib/wine/wine64; else echo wine; fi
}

wine_arch() {
    if [[ $1 == 64 ]]; then echo win64; else echo win32; fi
}

prefix_arch() {
    sed -n 's/^#arch=\(win32\|win64\)$/\1/p' "$1/system.reg" 2>/dev/null | head -n 1
}
