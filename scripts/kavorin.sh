#!/usr/bin/env bash
# Builds, installs and tests Kavorin on Debian/Ubuntu.
#   scripts/kavorin.sh install   Release build; VST3 into ~/.vst3, LV2 into ~/.lv2, the standalone app
#                                (Kavorin) and the command-line tool (kavorin) into ~/.local/bin
#   scripts/kavorin.sh test      every test: the catalogue against ../shared/measurements (when present),
#                                unit, hosted, browser, sanitizer and fuzz runs
#   scripts/kavorin.sh web [-DKAVORIN_NOTICE_BASE_URL=...]
#                                the web tool: a static site (with the notice document the plug-in
#                                fetches) in build/web/site, ready to copy to the product page
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${KAVORIN_JOBS:-$(nproc)}"

# Compiler caches hit across clones of the repository, wherever they live.
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages in "$@" that are missing.
ensure_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        log "installing system packages: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

build_packages=(build-essential cmake ninja-build pkg-config juce-modules-source)
web_packages=(emscripten nodejs)
browser_test_packages=(chromium nodejs)
test_packages=(googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth python3 lv2-dev sordi serdi pipewire pipewire-bin)

configure() { # build-dir type extra-args...
    local dir="$1" type="$2"
    shift 2
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@"
}

cmd_install() {
    ensure_packages "${build_packages[@]}"
    local dir="$here/build/release"
    log "configuring a Release build in $dir"
    # Formats and tools are given explicitly so an older build folder's cache can't leave them out.
    configure "$dir" Release -DKAVORIN_BUILD_TESTS=OFF -DKAVORIN_BUILD_BENCHMARKS=OFF -DKAVORIN_ENABLE_LTO=ON \
        "-DKAVORIN_PLUGIN_FORMATS=VST3;LV2;Standalone" -DKAVORIN_BUILD_TOOLS=ON
    log "building"
    cmake --build "$dir" -j "$jobs"

    local vst3
    vst3="$(find "$dir" -path '*/VST3/Kavorin.vst3' -type d | head -n 1)"
    mkdir -p "$HOME/.vst3"
    rm -rf "$HOME/.vst3/Kavorin.vst3"
    cp -R "$vst3" "$HOME/.vst3/"
    log "installed VST3 plug-in: $HOME/.vst3/Kavorin.vst3"

    local artefacts="$dir/source/Kavorin_artefacts/Release"
    local bin="$HOME/.local/bin"
    mkdir -p "$HOME/.lv2" "$bin"

    rm -rf "$HOME/.lv2/Kavorin.lv2"
    cp -R "$artefacts/LV2/Kavorin.lv2" "$HOME/.lv2/"
    log "installed LV2 plug-in: $HOME/.lv2/Kavorin.lv2"

    # install(1) replaces the file instead of writing into a running binary.
    install -m 755 "$artefacts/Standalone/Kavorin" "$bin/Kavorin"
    local apps="$HOME/.local/share/applications"
    mkdir -p "$apps"
    cat >"$apps/kavorin.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Kavorin
Comment=Headphone correction for monitoring
Exec=$bin/Kavorin
Categories=AudioVideo;Audio;
Terminal=false
DESKTOP
    log "installed standalone app: $bin/Kavorin (menu entry: $apps/kavorin.desktop)"

    install -m 755 "$dir/tools/kavorin/kavorin" "$bin/kavorin"
    log "installed command-line tool: $bin/kavorin"

    case ":$PATH:" in
        *":$bin:"*) ;;
        *) log "note: $bin is not on your PATH; add it, e.g. in ~/.profile: export PATH=\"\$HOME/.local/bin:\$PATH\"" ;;
    esac

    log "the default pair, as the plug-in computes it (kavorin correction \"Sennheiser HD 600\" \"Sony MDR-7506\"):"
    "$bin/kavorin" correction "Sennheiser HD 600" "Sony MDR-7506"
}

# Builds the web tool into $1/site with Emscripten; further arguments go to CMake.
build_web() {
    local dir="$1"
    shift
    ensure_packages "${build_packages[@]}" "${web_packages[@]}"
    # Debian's Emscripten runs its JavaScript tools with the system Node.js and
    # finds their modules (acorn) only through NODE_PATH. Its system libraries
    # come prebuilt in the package's own cache, so nothing is compiled there.
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
    log "configuring the web tool in $dir"
    emcmake cmake -S "$here/web" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    log "building the web tool"
    cmake --build "$dir" -j "$jobs"
}

# Prints what a browser downloads: raw and gzip-compressed bytes per file.
report_site_weight() {
    local site="$1" total=0 total_gz=0 raw gz f
    printf '%-22s %10s %10s\n' file bytes gzip >&2
    for f in "$site"/*; do
        [ -f "$f" ] || continue
        raw=$(stat -c %s "$f")
        gz=$(gzip -9 -c "$f" | wc -c)
        total=$((total + raw))
        total_gz=$((total_gz + gz))
        printf '%-22s %10d %10d\n' "$(basename "$f")" "$raw" "$gz" >&2
    done
    printf '%-22s %10d %10d\n' total "$total" "$total_gz" >&2
}

# The web tool's browser tests: Debian's Chromium driven by playwright-core
# (pinned in web/package-lock.json; it downloads no browser of its own).
run_browser_tests() { # site-dir kavorin-tool output-dir
    ensure_packages "${browser_test_packages[@]}"
    local major
    major="$(node -p 'process.versions.node.split(".")[0]')"
    if [ "$major" -lt 20 ]; then
        log "the browser tests need Node.js 20 or later; this is $(node --version)"
        return 1
    fi
    (cd "$here/web" && npm ci --no-audit --no-fund --loglevel=error)
    (cd "$here/web" && KAVORIN_SITE_DIR="$1" KAVORIN_TOOL="$2" KAVORIN_WEB_TEST_OUTPUT="$3" node --test tests/)
}

cmd_web() {
    local dir="$here/build/web"
    build_web "$dir" "$@"
    log "the web tool is in $dir/site:"
    report_site_weight "$dir/site"
    log "look at it: python3 -m http.server --bind 127.0.0.1 --directory \"$dir/site\" 8000, then open http://127.0.0.1:8000/"
    log "host it: copy the folder's contents to the product page (KAVORIN_PRODUCT_PAGE_URL); plugin-notice.json goes with it"
}

# The committed catalogue must be what the generator makes of the measurement
# data beside the repository (../shared/measurements), so a stale table cannot
# land. A clone without that folder has nothing to compare against and skips.
check_catalogue() {
    local data
    data="$(dirname "$here")/shared/measurements"
    if [ ! -d "$data" ]; then
        log "catalogue check skipped: no measurement data at $data"
        return 0
    fi
    log "checking the committed catalogue against $data"
    if ! python3 "$here/tools/generate_catalogue.py" --measurements "$data" --check; then
        log "the committed catalogue is stale: it is not what the measurement data gives"
        return 1
    fi
}

cmd_test() {
    ensure_packages "${build_packages[@]}" "${test_packages[@]}"
    check_catalogue
    local dir="$here/build/test"
    log "configuring the test build in $dir"
    configure "$dir" Release -DKAVORIN_WARNINGS_AS_ERRORS=ON
    log "building"
    cmake --build "$dir" -j "$jobs"
    log "running the unit and hosted tests"
    (cd "$dir" && ctest --output-on-failure -j "$jobs")
    build_web "$here/build/test-web" -DKAVORIN_WARNINGS_AS_ERRORS=ON
    log "running the web tool's browser tests"
    run_browser_tests "$here/build/test-web/site" "$dir/tools/kavorin/kavorin" "$dir/test-output/web"
    log "running the realtime tests under ThreadSanitizer"
    KAVORIN_JOBS="$jobs" bash "$here/scripts/tsan.sh"
    log "fuzzing the saved state, the UI state file and the notice parser"
    KAVORIN_JOBS="$jobs" bash "$here/scripts/fuzz.sh" 20000
    log "all tests passed"
}

case "${1:-}" in
    install) cmd_install ;;
    test) cmd_test ;;
    web)
        shift
        cmd_web "$@"
        ;;
    *)
        echo "usage: $0 install|test|web [CMake settings for web...]" >&2
        exit 2
        ;;
esac
