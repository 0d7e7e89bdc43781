# Which Windows executable the Wine tests run, and under which Wine: the
# 32-bit one under Debian's 32-bit loader where the kernel runs 32-bit
# programs, otherwise the 64-bit one under the 64-bit loader. Sourced.
#   ESCAPEMENT_WINE_BITS=32 or 64 forces one (64 tries the 64-bit path on a
#   machine that could run both); WINE32_LOADER and WINE64_LOADER name the
#   loaders (Debian's by default).
# choose_wine EXE32 EXE64 sets WINE_BITS, WINE_LOADER, WINE_CMD and WINE_EXE and prints
# which it chose and why; when neither can run it prints why and returns 77.

# wine_runs LOADER: the loader starts on this kernel; says what it said if not.
wine_runs() {
    if [ ! -x "$1" ]; then
        wine_said="$1 is not installed"
        return 1
    fi
    wine_said=$("$1" --version 2>&1) && return 0
    wine_said="$1 --version: $(echo "$wine_said" | tail -n 1)"
    return 1
}

choose_wine() {
    loader32="${WINE32_LOADER:-/usr/lib/wine/wine}"
    loader64="${WINE64_LOADER:-/usr/lib/wine/wine64}"
    WINE_BITS=""
    can32=""
    can64=""
    why32=""
    why64=""
    if [ ! -f "$1" ]; then
        why32="no 32-bit executable at $1"
    elif wine_runs "$loader32"; then
        can32=yes
    else
        why32="$wine_said"
    fi
    if [ ! -f "$2" ]; then
        why64="no 64-bit executable at $2"
    elif wine_runs "$loader64"; then
        can64=yes
    else
        why64="$wine_said"
    fi
    case "${ESCAPEMENT_WINE_BITS:-}" in
        64)
            [ -n "$can64" ] || { echo "skipped: ESCAPEMENT_WINE_BITS=64, but $why64"; return 77; }
            WINE_BITS=64 why="ESCAPEMENT_WINE_BITS=64 asks for it" ;;
        32)
            [ -n "$can32" ] || { echo "skipped: ESCAPEMENT_WINE_BITS=32, but $why32"; return 77; }
            WINE_BITS=32 why="ESCAPEMENT_WINE_BITS=32 asks for it" ;;
        "")
            if [ -n "$can32" ]; then
                WINE_BITS=32 why="this kernel runs 32-bit programs"
            elif [ -n "$can64" ]; then
                WINE_BITS=64 why="the 32-bit one cannot run here ($why32)"
            else
                echo "skipped: neither Windows executable can run here: 32-bit: $why32; 64-bit: $why64"
                return 77
            fi ;;
        *)
            echo "ESCAPEMENT_WINE_BITS is '$ESCAPEMENT_WINE_BITS', not 32 or 64" >&2
            return 1 ;;
    esac
    # The 64-bit loader is named as the loader of the processes it starts,
    # as Debian's wine script does when it finds no 32-bit one.
    if [ "$WINE_BITS" = 32 ]; then
        WINE_LOADER="$loader32" WINE_EXE="$1" WINE_CMD="$loader32"
    else
        WINE_LOADER="$loader64" WINE_EXE="$2" WINE_CMD="env WINELOADER=$loader64 $loader64"
    fi
    echo "wine: running the $WINE_BITS-bit $WINE_EXE under $WINE_LOADER: $why"
    return 0
}
