#!/usr/bin/env bash
# Reads the built LV2 bundle's Turtle files with LV2's own tools, as a host's
# loader would: `check-lv2-bundle.sh serdi BUNDLE` parses every file and fails
# on any complaint; `check-lv2-bundle.sh lv2_validate BUNDLE` checks them
# against the LV2 vocabulary and fails unless it finds no error.
set -euo pipefail

check="$1"
bundle="$2"
shopt -s nullglob
files=("$bundle"/*.ttl)
if [ "${#files[@]}" -lt 3 ]; then
    echo "expected manifest.ttl, dsp.ttl and ui.ttl in $bundle, found: ${files[*]:-none}" >&2
    exit 1
fi

case "$check" in
    serdi)
        for file in "${files[@]}"; do
            complaints="$(serdi -i turtle -o ntriples "$file" 2>&1 >/dev/null)" || {
                echo "$complaints" >&2
                exit 1
            }
            if [ -n "$complaints" ]; then
                echo "$complaints" >&2
                exit 1
            fi
            echo "$(basename "$file"): parsed"
        done
        ;;
    lv2_validate)
        report="$(lv2_validate "${files[@]}" 2>&1)" || {
            echo "$report" >&2
            exit 1
        }
        if ! grep -q "^Found 0 errors" <<<"$report"; then
            echo "$report" >&2
            exit 1
        fi
        grep "^Found" <<<"$report"
        ;;
    *)
        echo "usage: $0 serdi|lv2_validate BUNDLE" >&2
        exit 2
        ;;
esac
