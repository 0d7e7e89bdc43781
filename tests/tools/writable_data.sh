#!/bin/sh
# The player keeps no state of its own between calls: the library holds no
# writable data but the toolchain's own and one table built once at its first
# use (the MOD loader's note of each period). $LIBRARY is the shared library.
set -eu
: "${LIBRARY:?}"
found=$(objdump -t "$LIBRARY" | awk '$4 == ".data" || $4 == ".bss" || $4 == ".tdata" || $4 == ".tbss" { print $NF }' |
    grep -v -E '^(completed\.[0-9]+|__dso_handle|__TMC_END__|DW\.ref\..*|__cpu_model|__cpu_features2?)$' |
    grep -v -E 'periodNotes.*5notes$' || true)
if [ -n "$found" ]; then
    echo "FAIL: writable data in the player:" >&2
    echo "$found" | c++filt | sed 's/^/  /' >&2
    exit 1
fi
echo "no writable data of the player's own"
