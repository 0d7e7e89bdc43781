#!/bin/sh
# The two Windows executables' headers and imports, read with objdump (no
# Wine needed): escapement.exe is a 32-bit and the other a 64-bit program of
# the window subsystem, and each imports nothing but Windows' own libraries
# (the C runtime msvcrt.dll among them), so a copy runs on a bare Windows.
set -u
: "${WINDOWS_EXE:?}" "${WINDOWS64_EXE:?}"
status=0
check() { # FILE FORMAT MAGIC OBJDUMP
    exe="$1"
    if [ ! -f "$exe" ]; then
        echo "FAIL: no $exe (make windows builds it)" >&2
        status=1
        return
    fi
    command -v "$4" >/dev/null || { echo "FAIL: no $4 (binutils-mingw-w64)" >&2; status=1; return; }
    headers=$("$4" -p "$exe")
    echo "$headers" | grep -q "file format $2\$" || { echo "FAIL: $exe is not $2" >&2; status=1; }
    echo "$headers" | grep -q "^Magic.*($3)" || { echo "FAIL: $exe is not $3" >&2; status=1; }
    echo "$headers" | grep -q "^Subsystem.*(Windows GUI)" || { echo "FAIL: $exe is not a window program" >&2; status=1; }
    imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
    for dll in $imports; do
        case "$dll" in
            kernel32.dll|user32.dll|gdi32.dll|opengl32.dll|glu32.dll|winmm.dll|msvcrt.dll) ;;
            *) echo "FAIL: $exe imports $dll, not a Windows system library" >&2; status=1 ;;
        esac
    done
    echo "$imports" | grep -q "opengl32.dll" || { echo "FAIL: $exe does not import opengl32.dll" >&2; status=1; }
    echo "$exe: $2, $3, imports $imports"
}
check "$WINDOWS_EXE" pei-i386 PE32 i686-w64-mingw32-objdump
check "$WINDOWS64_EXE" pei-x86-64 PE32+ x86_64-w64-mingw32-objdump
[ "$status" = 0 ] && echo "ok: both executables are Windows programs that import only system libraries"
exit "$status"
