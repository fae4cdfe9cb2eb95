#!/usr/bin/env bash
# `cmake --install` of this build into a staging root (DESTDIR) under a prefix chosen
# only at install time, then everything installed used from a folder outside the tree
# with nothing of the build or the source on any path: the programs, `import zelvo`,
# the man pages (found by man, rendered by groff without a warning), the desktop
# entry and metainfo (validated), the file types (the types of real files), the
# bash completion (completing real command lines) and the guides and examples.
. "$(dirname "$0")/common.sh" "$@"

prefix=/opt/zelvo-test
DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"
root=$work/root$prefix
[ ! -e "$prefix" ] || fail "$prefix exists outside the staging root"
while read -r file; do
  [[ $file == "$prefix/"* ]] || fail "installed outside the prefix: $file"
  [ -e "$work/root$file" ] || fail "not installed below DESTDIR: $file"
done <"$build/install_manifest.txt"

# The file list: what the install must hold for what this build made.
expected=(bin/zelvo-cli share/doc/zelvo/README.md share/doc/zelvo/LICENSE)
while read -r file; do expected+=("share/doc/zelvo/docs/$file"); done < <(files_of "$source_dir/docs")
while read -r file; do expected+=("share/doc/zelvo/examples/$file"); done < <(files_of "$source_dir/examples")
if has pages; then
  expected+=(share/man/man1/zelvo-cli.1.gz share/man/man7/zelvo-script.7.gz share/man/man5/zelvo-files.5.gz
             share/bash-completion/completions/zelvo-cli share/zsh/site-functions/_zelvo-cli)
fi
if has app; then
  expected+=(bin/zelvo share/applications/org.zelvo.Zelvo.desktop share/metainfo/org.zelvo.Zelvo.metainfo.xml
             share/mime/packages/org.zelvo.Zelvo.xml share/icons/hicolor/scalable/apps/org.zelvo.Zelvo.svg)
  if has pages; then
    expected+=(share/man/man1/zelvo.1.gz)
    for size in 16 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x$size/apps/org.zelvo.Zelvo.png"); done
  fi
fi
for file in "${expected[@]}"; do present "$root/$file"; done
# The icons are the sizes their folders say.
if has app && has pages; then
  for size in 16 48 256; do
    "$python" - "$root/share/icons/hicolor/${size}x$size/apps/org.zelvo.Zelvo.png" "$size" <<'PY' ||
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (int(sys.argv[2]),) * 2
PY
      fail "the ${size}x$size icon is not a PNG of that size"
  done
fi

# The programs, found on PATH in the prefix, give what the build's runner gives.
[ "$(outside "$root/bin" sh -c 'command -v zelvo-cli')" = "$root/bin/zelvo-cli" ] || fail "zelvo-cli is not found in $root/bin"
said=$(outside "$root/bin" zelvo-cli --version)
[ "$said" = "zelvo-cli $version" ] || fail "zelvo-cli --version says '$said', not 'zelvo-cli $version'"
[ "$(outside "$root/bin" zelvo-cli "${summary_arguments[@]}")" = "$(built_summary)" ] ||
  fail "the installed zelvo-cli's summary differs from the build's"
if has app; then
  said=$(outside "$root/bin" QT_QPA_PLATFORM=offscreen zelvo --measure 0.2 --paused 2>"$work/app.log") ||
    fail "the installed zelvo did not run: $(cat "$work/app.log")"
  [[ $said == ticks_per_second=* ]] || fail "the installed zelvo printed '$said'"
fi

# The Python package lands in the layout of the build's Python under the prefix.
if has python; then
  folder=$(compgen -G "$root/lib/python3.*/site-packages/zelvo" || true)
  [ -n "$folder" ] || fail "the package zelvo is not in $root/lib/python3.X/site-packages"
  check_python_folder "$folder"
  check_python_import "$root/bin" "$(dirname "$folder")" "$python"
fi

if has pages; then
  # Each page: found by man under the prefix, no warning from groff, a NAME line whatis
  # can read.
  for page in "$root"/share/man/man*/*.gz; do
    name=$(basename "$page" .gz)
    warnings=$(zcat "$page" | groff -ww -t -man -Tutf8 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "groff warns about $name: $warnings"
    lexgrog "$page" >/dev/null || fail "whatis cannot read the NAME line of $name"
    shown=$(outside "$root/bin" MANWIDTH=80 man -M "$root/share/man" "${name##*.}" "${name%.*}" 2>&1) ||
      fail "man does not show $name: $shown"
    [[ $shown == *NAME* && $shown == *"SEE ALSO"* ]] || fail "man $name shows no NAME or SEE ALSO"
  done
  # The runner's page lists every option its --help lists.
  shown=$(MANWIDTH=200 man -l "$root/share/man/man1/zelvo-cli.1.gz" 2>/dev/null)
  options=$("$root/bin/zelvo-cli" --help | grep -oE '^  (-h,)?--[a-z-]+' | sed 's/^ *//; s/^-h,//')
  for option in $options; do
    grep -qe "$option" <<<"$shown" || fail "the man page zelvo-cli(1) lacks $option"
  done

  # The bash completion completes option names, the words of --brain-mode and
  # --movie-view, and files after --load; every option of --help is among its words.
  completion=$root/share/bash-completion/completions/zelvo-cli
  complete_line() {
    (cd "$work/outside" && bash -c '
      . /usr/share/bash-completion/bash_completion
      . "$1"; shift
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      _zelvo_cli zelvo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion" "$@")
  }
  [ "$(complete_line zelvo-cli --brain-m)" = "--brain-mode" ] || fail "bash does not complete --brain-m"
  [ "$(complete_line zelvo-cli --brain-mode '' | tr '\n' ' ')" = "desire fear normal " ] ||
    fail "bash does not complete the brain modes"
  [ "$(complete_line zelvo-cli --movie-view '' | tr '\n' ' ')" = "both map terrain " ] ||
    fail "bash does not complete the movie views"
  touch "$work/outside/world.txt"
  [ "$(complete_line zelvo-cli --load wor)" = "world.txt" ] || fail "bash does not complete a file after --load"
  words=$(complete_line zelvo-cli -)
  for option in $options; do
    grep -qxe "$option" <<<"$words" || fail "bash does not complete $option"
  done
  # Each word the completion offers is one the runner takes.
  for mode in $(complete_line zelvo-cli --brain-mode ''); do
    "$root/bin/zelvo-cli" --seed 1 --cycles 0 --brain-mode "$mode" >/dev/null || fail "zelvo-cli refuses --brain-mode $mode"
  done
  for view in $(complete_line zelvo-cli --movie-view ''); do
    "$root/bin/zelvo-cli" --seed 1 --cycles 0 --movie "$work/movie-$view.gif" --movie-view "$view" >/dev/null ||
      fail "zelvo-cli refuses --movie-view $view"
  done
  if command -v zsh >/dev/null; then
    zsh -n "$root/share/zsh/site-functions/_zelvo-cli" || fail "the zsh completion does not parse"
  fi
fi

if has app; then
  desktop-file-validate "$root/share/applications/org.zelvo.Zelvo.desktop" >"$work/validate.log" 2>&1 &&
    [ ! -s "$work/validate.log" ] || fail "desktop-file-validate: $(cat "$work/validate.log")"
  appstreamcli validate --no-net "$root/share/metainfo/org.zelvo.Zelvo.metainfo.xml" >"$work/validate.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/validate.log")"
  grep -qx 'Exec=zelvo %F' "$root/share/applications/org.zelvo.Zelvo.desktop" || fail "the desktop entry does not run zelvo with its files"

  # The file types: a native file (under a name that says nothing else), a checkpoint
  # with and without its name, a script, and a text file that is none of them.
  mkdir -p "$work/share"
  cp -r "$root/share/mime" "$work/share/mime"
  update-mime-database "$work/share/mime" >/dev/null 2>&1 || fail "update-mime-database refuses the file types"
  "$build/src/cli/zelvo-cli" --seed 1 --cycles 10 --save "$work/outside/world" --checkpoint "$work/outside/world.zck"
  cp "$work/outside/world.zck" "$work/outside/moment"
  printf 'sim{\n\tsig=23105;\n};\n' >"$work/outside/other-writer"
  cp "$source_dir/examples/scripts/high_ground.zs" "$work/outside/"
  echo "a note" >"$work/outside/note.txt"
  for case in world:application/x-zelvo-simulation other-writer:application/x-zelvo-simulation \
              world.zck:application/x-zelvo-checkpoint moment:application/x-zelvo-checkpoint \
              high_ground.zs:text/x-zelvo-script note.txt:text/plain; do
    file=${case%%:*}
    type=$(XDG_DATA_DIRS="$work/share:/usr/share" gio info -a standard::content-type "$work/outside/$file" |
           sed -n 's/^ *standard::content-type: //p')
    [ "$type" = "${case#*:}" ] || fail "$file is taken for $type, not ${case#*:}"
    if [[ $type == *zelvo* ]]; then
      grep -q "MimeType=.*$type;" "$root/share/applications/org.zelvo.Zelvo.desktop" || fail "the app does not open $type"
    fi
  done
fi
echo "$test_name: ${#expected[@]} files installed under $prefix and used from outside the tree"
