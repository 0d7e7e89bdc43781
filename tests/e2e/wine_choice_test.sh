#!/bin/sh
# The Wine tests' choice of executable, with stand-in loaders: one that runs,
# one that fails as a 32-bit program does on a kernel that runs none, and
# one that is not there. Each case: the executables that exist, the loaders,
# ESCAPEMENT_WINE_BITS; the bits chosen (or "skip") and a word of the reason.
set -u
. "$(dirname "$0")/wine_choice.sh"
OUT="${OUT:-$(mktemp -d)}"
mkdir -p "$OUT"
printf '#!/bin/sh\necho wine-8.0\n' >"$OUT/runs"
printf '#!/bin/sh\necho "$0: cannot execute binary file: Exec format error" >&2\nexit 126\n' >"$OUT/exec-format-error"
chmod +x "$OUT/runs" "$OUT/exec-format-error"
touch "$OUT/32.exe" "$OUT/64.exe"
failures=0
while IFS='|' read -r exes loader32 loader64 force want reason; do
    [ -z "$exes" ] && continue
    exe32="$OUT/none32.exe" exe64="$OUT/none64.exe"
    case "$exes" in *32*) exe32="$OUT/32.exe" ;; esac
    case "$exes" in *64*) exe64="$OUT/64.exe" ;; esac
    said=$(WINE32_LOADER="$OUT/$loader32" WINE64_LOADER="$OUT/$loader64" ESCAPEMENT_WINE_BITS="$force" \
        sh -c '. "$1"; choose_wine "$2" "$3"; s=$?; echo "bits=$WINE_BITS exe=$WINE_EXE cmd=$WINE_CMD"; exit $s' \
        - "$(dirname "$0")/wine_choice.sh" "$exe32" "$exe64" 2>&1)
    status=$?
    got="skip"
    [ "$status" = 0 ] && got=$(echo "$said" | sed -n 's/^bits=\([0-9]*\) .*/\1/p')
    [ "$status" = 0 ] || [ "$status" = 77 ] || got="status $status"
    if [ "$got" != "$want" ] || ! echo "$said" | grep -q -- "$reason"; then
        echo "FAIL: $exes, 32: $loader32, 64: $loader64, forced '$force': want $want ($reason), got $got:" >&2
        echo "$said" | sed 's/^/  /' >&2
        failures=$((failures + 1))
        continue
    fi
    case "$got" in
        32) echo "$said" | grep -q "exe=$OUT/32.exe cmd=$OUT/runs\$" || { echo "FAIL: 32-bit command: $said" >&2; failures=$((failures + 1)); } ;;
        64) echo "$said" | grep -q "exe=$OUT/64.exe cmd=env WINELOADER=$OUT/runs $OUT/runs\$" ||
                { echo "FAIL: 64-bit command: $said" >&2; failures=$((failures + 1)); } ;;
    esac
    echo "ok: $exes, 32: $loader32, 64: $loader64, forced '$force': $(echo "$said" | head -n 1)"
done <<'CASES'
32 64|runs|runs||32|this kernel runs 32-bit programs
32 64|exec-format-error|runs||64|Exec format error
32 64|missing|runs||64|is not installed
32 64|runs|runs|64|64|ESCAPEMENT_WINE_BITS=64 asks for it
32|exec-format-error|runs||skip|no 64-bit executable at
32 64|exec-format-error|missing||skip|neither Windows executable can run here
32 64|runs|exec-format-error|64|skip|ESCAPEMENT_WINE_BITS=64, but
32 64|runs|runs|16|status 1|not 32 or 64
CASES
[ "$failures" = 0 ] || exit 1
echo "ok: the Wine tests' choice"
