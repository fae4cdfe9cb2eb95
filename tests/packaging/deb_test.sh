#!/usr/bin/env bash
# scripts/package on this build (already built: nothing is compiled again), then each
# Debian package unpacked into a root of its own: its file list, its control fields
# (the runner's package needs no Qt), the runner and the Python package run from the
# unpacked root, and lintian (run by scripts/package) without an error.
. "$(dirname "$0")/common.sh" "$@"

"$source_dir/scripts/package" "$build" "$work/packages" >"$work/package.log" 2>&1 ||
  fail "scripts/package failed: $(tail -n 30 "$work/package.log")"
packages=(zelvo zelvo-cli python3-zelvo)
for package in "${packages[@]}"; do
  deb=$work/packages/${package}_${version}_amd64.deb
  present "$deb"
  dpkg-deb -x "$deb" "$work/$package"
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' | grep -v '/$' | sort >"$work/$package.files"
  ! grep -v '^usr/' "$work/$package.files" || fail "$package has files outside /usr"
  for file in "usr/share/doc/$package/copyright" "usr/share/doc/$package/changelog.gz"; do
    grep -qx "$file" "$work/$package.files" || fail "$package lacks $file"
  done
done
# No file is in two packages.
duplicates=$(sort "$work"/*.files | uniq -d)
[ -z "$duplicates" ] || fail "files in two packages: $duplicates"

# What each package holds, by the table of what it is for.
contains() {
  local package=$1 file
  shift
  for file in "$@"; do
    grep -qx "$file" "$work/$package.files" || fail "$package lacks $file"
  done
}
contains zelvo-cli usr/bin/zelvo-cli usr/share/man/man1/zelvo-cli.1.gz usr/share/man/man7/zelvo-script.7.gz \
  usr/share/man/man5/zelvo-files.5.gz usr/share/bash-completion/completions/zelvo-cli \
  usr/share/zsh/vendor-completions/_zelvo-cli
contains zelvo usr/bin/zelvo usr/share/man/man1/zelvo.1.gz usr/share/applications/org.zelvo.Zelvo.desktop \
  usr/share/metainfo/org.zelvo.Zelvo.metainfo.xml usr/share/mime/packages/org.zelvo.Zelvo.xml \
  usr/share/icons/hicolor/scalable/apps/org.zelvo.Zelvo.svg usr/share/icons/hicolor/48x48/apps/org.zelvo.Zelvo.png \
  usr/share/doc/zelvo/README.md usr/share/doc/zelvo/docs/scripting.md usr/share/doc/zelvo/examples/scripts/high_ground.zs
while read -r file; do
  contains python3-zelvo "usr/lib/python3/dist-packages/zelvo/$file"
done < <(files_of "$source_dir/python/zelvo")
grep -q '^usr/lib/python3/dist-packages/zelvo/_zelvo\..*\.so$' "$work/python3-zelvo.files" ||
  fail "python3-zelvo lacks the compiled module"

# Control fields: libraries found from the binaries; no Qt for the runner.
depends() { dpkg-deb -f "$work/packages/${1}_${version}_amd64.deb" Depends; }
[[ $(depends zelvo-cli) == *libc6* && $(depends zelvo-cli) == *libpng16-16* ]] ||
  fail "zelvo-cli's dependencies were not found from its binary: $(depends zelvo-cli)"
[[ $(depends zelvo-cli) != *qt* ]] || fail "zelvo-cli depends on Qt: $(depends zelvo-cli)"
[[ $(depends zelvo) == *libqt6widgets6* && $(depends zelvo) == *"zelvo-cli (= $version)"* ]] ||
  fail "zelvo's dependencies lack Qt or zelvo-cli: $(depends zelvo)"
[[ $(depends python3-zelvo) == *"python3 (>="* && $(depends python3-zelvo) == *python3-numpy* ]] ||
  fail "python3-zelvo's dependencies lack python3 or numpy: $(depends python3-zelvo)"

# The unpacked programs and package run.
said=$(outside "$work/zelvo-cli/usr/bin" zelvo-cli --version)
[ "$said" = "zelvo-cli $version" ] || fail "the packaged zelvo-cli --version says '$said'"
[ "$(outside "$work/zelvo-cli/usr/bin" zelvo-cli "${summary_arguments[@]}")" = "$(built_summary)" ] ||
  fail "the packaged zelvo-cli's summary differs from the build's"
check_python_import "$work/zelvo-cli/usr/bin" "$work/python3-zelvo/usr/lib/python3/dist-packages" /usr/bin/python3

# scripts/package ran lintian, and stops on an error it reports.
present "$work/packages/lintian.log"
! grep '^E:' "$work/packages/lintian.log" || fail "lintian reports errors"
echo "$test_name: ${packages[*]} packaged, unpacked and run; lintian: $(grep -c '^W:' "$work/packages/lintian.log" || true) warnings"
