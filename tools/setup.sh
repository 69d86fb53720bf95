#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what zivode needs on Debian 12, builds it, then starts it ("run"), runs the tests ("test")
# or builds its Debian package ("package").
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-run}
build="$here/build"

missing=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$here/tools/packages.txt"

if ((${#missing[@]})); then
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The application as it runs and installs (zivode, sp, the engine check and the engine's library,
# the icons), without the tests and benchmarks that only `test` builds.
app_targets=(zivode_app)

configure() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

build() { # dir, targets... (everything when none is given)
    local dir=$1; shift
    local start=$SECONDS
    if (($#)); then
        cmake --build "$dir" --target "$@"
    else
        cmake --build "$dir"
    fi
    echo "setup: built $dir in $((SECONDS - start)) s"
}

configure_and_build() { # dir, extra cmake args...
    configure "$@"
    build "$1"
}

# What `run` and `package` build, read from the build plan of a fresh folder without building it:
# the programs, the engine's library and the reader's three, and nothing of the tests, benchmarks
# or fuzzers.
check_app_targets() { # fresh dir
    local dir=$1 commands all_objects linked expected
    rm -rf "$dir"
    configure "$dir"
    commands=$(ninja -C "$dir" -t commands "${app_targets[@]}")
    all_objects=$(ninja -C "$dir" -t targets all | grep -c '\.o: ')
    # What the plan links: the outputs of its commands that a linker makes.
    linked=$(ninja -C "$dir" -t targets all \
        | sed -n 's/^\([^:]*\): CXX_\(EXECUTABLE\|SHARED_LIBRARY\|MODULE_LIBRARY\)_LINKER__.*/\1/p' \
        | grep -Fx -f <(grep -oE ' -o [^ ]+' <<<"$commands" | cut -c5-) | LC_ALL=C sort \
        | paste -sd ' ' || true)
    rm -rf "$dir"
    expected="libzivode-sp.so libzivode-speechstart.so libzivode-spwindow.so libzivode-webengine.so sp zivode zivode-engineprobe"
    if [[ "$linked" != "$expected" ]]; then
        echo "setup: \`run' would link $linked, not $expected" >&2
        return 1
    fi
    if grep -E '(^|[ /])(tests|bench|fuzz)/' <<<"$commands" >&2; then
        echo "setup: \`run' would build the tests, benchmarks or fuzzers above" >&2
        return 1
    fi
    echo "setup: \`run' builds $expected: $(grep -c '\.o$' < <(grep -oE ' -o [^ ]+' <<<"$commands")) of the $all_objects objects of \`test'"
}

case "$mode" in
run)
    configure "$build"
    build "$build" "${app_targets[@]}"
    exec "$build/zivode"
    ;;
test)
    # One style, kept by the tool: any drift from .clang-format fails the tests.
    find "$here/src" "$here/tests" "$here/bench" "$here/fuzz" "$here/tools" \( -name '*.cpp' -o -name '*.h' \) -print0 \
        | sort -z | xargs -0 clang-format --dry-run -Werror
    echo "setup: the sources follow .clang-format"
    check_app_targets "$here/build-app"
    configure_and_build "$build"
    # Besides the program tests: the .deb built from this build and checked (packaging/check.sh).
    ctest --test-dir "$build" --output-on-failure -j2
    # The same tests again under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer:
    # any report fails its test.
    configure_and_build "$here/build-asan" -DZIVODE_SANITIZE=ON
    ctest --test-dir "$here/build-asan" --output-on-failure -j2
    # Every fuzz target for a short, fixed time from its committed seeds (clang's libFuzzer).
    configure_and_build "$here/build-fuzz" -DZIVODE_FUZZ=ON -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++
    ctest --test-dir "$here/build-fuzz" --output-on-failure -j2
    ;;
package)
    configure "$build"
    build "$build" "${app_targets[@]}"
    # CPack itself: the `package` target would build the tests and benchmarks first.
    cpack --config "$build/CPackConfig.cmake" -B "$build"
    ;;
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
