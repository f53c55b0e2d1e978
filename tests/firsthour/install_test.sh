#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the programs, the man pages (which format cleanly
# and name every option of --help and every tpxtool command), the docs, the .desktop file
# (desktop-file-validate) and the icon, under the usual places.
set -u
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
prefix=$PWD/prefix
cmake --install "$bin" --prefix "$prefix" > install.log 2>&1 || fail "cmake --install: $(cat install.log)"
for f in bin/tpx bin/tpxtool share/man/man1/tpx.1 share/man/man1/tpxtool.1 share/doc/tpx/README.md \
         share/doc/tpx/functions.md share/doc/tpx/script-language.md share/doc/tpx/translating.md \
         share/applications/tpx.desktop share/icons/hicolor/256x256/apps/tpx.png; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ "$("$prefix/bin/tpx" --version)" = "tpx 0.1" ] || fail "the installed tpx --version"
[ "$("$prefix/bin/tpxtool" --version)" = "tpxtool 0.1" ] || fail "the installed tpxtool --version"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/tpx" --headless --ticks 2 "$bin/demo/game" > run.log 2>&1 ||
  fail "the installed tpx does not play the demo: $(cat run.log)"
desktop-file-validate "$prefix/share/applications/tpx.desktop" > desktop.log 2>&1 || fail "desktop-file-validate: $(cat desktop.log)"
[ -s desktop.log ] && fail "desktop-file-validate: $(cat desktop.log)"
for page in tpx tpxtool; do
  MANWIDTH=100 man -l -P cat "$prefix/share/man/man1/$page.1" > $page.txt 2> man.err || fail "man -l $page.1"
  [ -s man.err ] && fail "man -l $page.1 warns: $(cat man.err)"
  grep -q "^NAME" $page.txt || fail "$page.1 has no NAME section"
done
# Every option of tpx --help is in its page; every command and verb of tpxtool in its page.
for option in $("$prefix/bin/tpx" --help | grep -o '^  --[a-z-]*'); do
  grep -q -- "$option" tpx.txt || fail "tpx.1 does not describe $option"
done
grep -q '/KILL' tpx.txt || fail "tpx.1 does not describe /KILL"
for command in $("$prefix/bin/tpxtool" --help | awk '/^commands:/{on=1; next} on && /^  [a-z]/{print $1}'); do
  while read -r verb; do
    grep -q "$command $verb" tpxtool.txt || fail "tpxtool.1 does not describe '$command $verb'"
  done < <("$prefix/bin/tpxtool" $command --help | grep -o "tpxtool $command [a-z]*\( export\| import\)\?" |
           cut -d' ' -f3- | sort -u)
done
echo PASS
