#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The package's checks as CTest runs them:
# check.sh build|contents|control|validate|licence|licence-disagreement|install <build folder> <.deb>
#          <version>
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check=$1 build=$2 deb=$3 version=$4
app=org.zivode.Zivode
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "check.sh $check: $*" >&2
    exit 1
}

# Mode and path of every file that is not a folder, as `dpkg-deb -c` shows them, in order.
deb_files() {
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $6 }' | LC_ALL=C sort
}

tree_files() { # root
    (cd "$1" && find . ! -type d -printf '%M %p\n' | LC_ALL=C sort)
}

desktop_value() { # file key
    sed -n "s/^$2=//p" "$1"
}

# Runs the menu entry's command as the menu would, with the given home, and checks that zivode keeps
# its files in the expected folder and none in the home folder.
start_from_menu() { # root home expected-folder
    local root=$1 home=$2 folder=$3 command pid
    command=$(desktop_value "$root/usr/share/applications/$app.desktop" Exec)
    [[ "$command" == /* && -x "$command" ]] || fail "Exec=$command is not a program"
    (cd / && HOME="$home" XDG_CONFIG_HOME="$home/.config" exec "$command" </dev/null \
        >"$scratch/zivode.log" 2>&1) &
    pid=$!
    for ((tenth = 0; tenth < 600; tenth++)); do
        [[ -e "$folder/日志.txt" && -d "$folder/文件" ]] && break
        kill -0 "$pid" 2>/dev/null || { cat "$scratch/zivode.log" >&2; fail "zivode ended at start"; }
        sleep 0.1
    done
    local cwd exe
    cwd=$(readlink "/proc/$pid/cwd" || true) exe=$(readlink "/proc/$pid/exe" || true)
    kill "$pid" 2>/dev/null || { cat "$scratch/zivode.log" >&2; fail "zivode ended at start"; }
    wait "$pid" || true
    [[ "$exe" == "$root/usr/bin/zivode" ]] || fail "the menu entry ran $exe"
    [[ "$cwd" == "$folder" ]] || fail "zivode ran in $cwd, not in $folder"
    [[ -e "$folder/日志.txt" ]] || fail "no 日志.txt in $folder"
    for name in 文章 图片 文件 日志.txt 内容.txt 账号.txt; do
        [[ ! -e "$home/$name" ]] || fail "zivode left $name in the home folder"
    done
}

case "$check" in
build)
    rm -f "$deb"
    cpack --config "$build/CPackConfig.cmake" -B "$build" >"$scratch/cpack.log" 2>&1 \
        || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
    [[ -f "$deb" ]] || fail "cpack made no $deb"
    ;;
contents)
    deb_files >"$scratch/files"
    diff -u "$here/files.txt" "$scratch/files" || fail "the package holds other files than files.txt"
    dpkg-deb -c "$deb" | awk '$2 != "root/root" || ($1 ~ /^d/ && $1 != "drwxr-xr-x")' \
        >"$scratch/odd"
    [[ ! -s "$scratch/odd" ]] || { cat "$scratch/odd" >&2; fail "entries not owned by root or odd folders"; }
    ;;
control)
    [[ "$(dpkg-deb -f "$deb" Package)" == zivode ]] || fail "wrong Package"
    [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "Version is not $version"
    [[ "$(dpkg-deb -f "$deb" Architecture)" == "$(dpkg --print-architecture)" ]] || fail "wrong Architecture"
    [[ -n "$(dpkg-deb -f "$deb" Maintainer)" ]] || fail "no Maintainer"
    depends=$(dpkg-deb -f "$deb" Depends)
    # What the binaries link, found by dpkg-shlibdeps, and what is used at run time only.
    for needed in libc6 libqt6webenginewidgets6 libqt6widgets6 libsodium23 libsqlite3-0 \
        libcmark-gfm0.29.0.gfm.6 libcmark-gfm-extensions0.29.0.gfm.6 \
        libespeak-ng1 libasound2 espeak-ng-data fonts-noto-cjk qt6-translations-l10n xdg-user-dirs; do
        [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* \
            || ", $depends," == *", $needed |"* ]] || fail "Depends lacks $needed: $depends"
    done
    ;;
validate)
    dpkg-deb -x "$deb" "$scratch/root"
    desktop-file-validate "$scratch/root/usr/share/applications/$app.desktop" || fail "desktop entry"
    appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/$app.metainfo.xml" \
        || fail "AppStream metainfo"
    [[ "$(desktop_value "$scratch/root/usr/share/applications/$app.desktop" Exec)" \
        == /usr/lib/zivode/start-from-menu ]] || fail "the menu entry does not start /usr/lib/zivode/start-from-menu"
    for page in zivode.1 zivode-sp.1; do
        gzip -t "$scratch/root/usr/share/man/man1/$page.gz" || fail "$page.gz"
    done
    ;;
licence)
    # zivode's licence and maintainer, the same wherever the package states them.
    licence=GPL-3.0-or-later
    dpkg-deb -x "$deb" "$scratch/root"
    maintainer=$(dpkg-deb -f "$deb" Maintainer)
    # The project's own name and address, not a person's and not a placeholder.
    [[ "$maintainer" =~ ^zivode\ [a-z]+\ \<[a-z.-]+@([a-z0-9-]+\.)+[a-z]+\>$ ]] \
        || fail "Maintainer is not the project's name and address: $maintainer"
    [[ ! "$maintainer" =~ \.(example|invalid|test|localhost)\>$|noreply ]] \
        || fail "Maintainer is a placeholder: $maintainer"
    name=${maintainer% <*}

    copyright=$scratch/root/usr/share/doc/zivode/copyright
    cmp -s "$copyright" "$here/copyright" || fail "the package's copyright is not packaging/copyright"
    [[ "$(sed -n 1p "$copyright")" \
        == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] \
        || fail "copyright is not in Debian's machine-readable format"
    grep -qx 'Files: \*' "$copyright" || fail "copyright has no paragraph for every file"
    licences=$(sed -n 's/^License: *//p' "$copyright" | sort -u)
    [[ "$licences" == "$licence" ]] || fail "copyright names the licence(s) $licences, not $licence"
    # The licence's text: a stand-alone paragraph that points to Debian's copy.
    grep -q '^ version 3 can be found in "/usr/share/common-licenses/GPL-3"\.$' "$copyright" \
        || fail "copyright does not give the licence's text"
    [[ "$(sed -n 's/^Upstream-Contact: *//p' "$copyright")" == "$maintainer" ]] \
        || fail "copyright's Upstream-Contact is not the Maintainer $maintainer"
    [[ "$(sed -n 's/^Copyright: *[0-9, -]* //p' "$copyright")" == "$name" ]] \
        || fail "copyright's holder is not $name"

    metainfo=$scratch/root/usr/share/metainfo/$app.metainfo.xml
    [[ "$(sed -n 's:.*<project_license>\(.*\)</project_license>.*:\1:p' "$metainfo")" == "$licence" ]] \
        || fail "the metainfo's project_license is not $licence"
    [[ "$(sed -n 's:.*<developer_name>\(.*\)</developer_name>.*:\1:p' "$metainfo")" == "$name" ]] \
        || fail "the metainfo's developer_name is not $name"
    [[ "$(zcat "$scratch/root/usr/share/doc/zivode/changelog.gz" | sed -n 's/^ -- \(.*>\)  .*/\1/p' \
        | head -n 1)" == "$maintainer" ]] || fail "the changelog's top entry is not by $maintainer"

    # The licence's whole text beside the sources, and CPack's licence file.
    sources=$(cd "$here/.." && pwd)
    head -n 2 "$sources/COPYING" | grep -q 'Version 3, 29 June 2007' || fail "COPYING is not the GPL 3"
    if [[ -f /usr/share/common-licenses/GPL-3 ]]; then
        cmp -s "$sources/COPYING" /usr/share/common-licenses/GPL-3 || fail "COPYING is not the GPL 3 whole"
    fi
    grep -qxF "set(CPACK_RESOURCE_FILE_LICENSE \"$sources/COPYING\")" "$build/CPackConfig.cmake" \
        || fail "CPack's licence file is not COPYING"
    # Every source file that names its licence names this one.
    others=$(grep -rhoE 'SPDX-License-Identifier: *[^ *]+' "$sources/src" "$sources/tests" \
        "$sources/bench" "$sources/fuzz" "$sources/tools" \
        | sed 's/^SPDX-License-Identifier: *//' | sort -u | grep -vxF "$licence" || true)
    [[ -z "$others" ]] || fail "sources name other licences: $others"
    ;;
licence-disagreement)
    # The licence check refuses a package whose metainfo names another licence.
    mkdir "$scratch/deb"
    dpkg-deb -R "$deb" "$scratch/deb"
    sed -i 's:<project_license>.*</project_license>:<project_license>MIT</project_license>:' \
        "$scratch/deb/usr/share/metainfo/$app.metainfo.xml"
    dpkg-deb --root-owner-group -b "$scratch/deb" "$scratch/other.deb" >/dev/null
    if "$here/check.sh" licence "$build" "$scratch/other.deb" "$version" 2>"$scratch/log"; then
        fail "the licence check passed a metainfo under MIT"
    fi
    grep -q "project_license" "$scratch/log" || { cat "$scratch/log" >&2; fail "refused for another reason"; }
    ;;
install)
    # The install of a prefix in a temporary root: the same files as the package, and a menu entry
    # that starts the zivode of that root.
    cmake --install "$build" --prefix "$scratch/root/usr" >/dev/null
    tree_files "$scratch/root" >"$scratch/files"
    diff -u "$here/files.txt" "$scratch/files" || fail "the install holds other files than files.txt"
    [[ -x "$scratch/root/usr/bin/../lib/zivode/sp" ]] || fail "no sp in zivode's own folder"

    home=$scratch/home
    mkdir -p "$home/.config"
    printf 'XDG_DOCUMENTS_DIR="$HOME/文档"\n' >"$home/.config/user-dirs.dirs"
    start_from_menu "$scratch/root" "$home" "$home/文档/zivode"
    rm -rf "$home" && mkdir -p "$home"
    start_from_menu "$scratch/root" "$home" "$home/zivode"
    ;;
*)
    fail "unknown check"
    ;;
esac
