#!/usr/bin/env bash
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

configure_and_build() { # dir, extra cmake args...
    local dir=$1; shift
    local start=$SECONDS
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir"
    echo "setup: built $dir in $((SECONDS - start)) s"
}

case "$mode" in
run)
    configure_and_build "$build"
    exec "$build/zivode"
    ;;
test)
    # One style, kept by the tool: any drift from .clang-format fails the tests.
    find "$here/src" "$here/tests" "$here/bench" "$here/fuzz" \( -name '*.cpp' -o -name '*.h' \) -print0 \
        | sort -z | xargs -0 clang-format --dry-run -Werror
    echo "setup: the sources follow .clang-format"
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
    configure_and_build "$build"
    cmake --build "$build" --target package
    ;;
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
