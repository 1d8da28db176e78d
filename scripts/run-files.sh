#!/usr/bin/env bash
# Prints the absolute paths of what `make run FILE=...` names, one a line, or stops with "FILE not found: ..."
# for the first name that is no file. FILE is one file (its name may hold blanks) or several names separated by
# blanks.
set -euo pipefail
given="${1:-}"
[ -z "$given" ] && exit 0
if [ -f "$given" ]; then
    realpath -- "$given"
    exit 0
fi
read -r -a names <<< "$given"
for name in "${names[@]}"; do
    if [ ! -f "$name" ]; then
        echo "FILE not found: $name" >&2
        exit 1
    fi
done
for name in "${names[@]}"; do
    realpath -- "$name"
done
