#!/usr/bin/env bash
# The desktop files and the Debian package: the .desktop entry (desktop-file-validate), the
# MIME type of script images (shared-mime-info XML, *.bch in any case), the AppStream metainfo
# (appstreamcli validate --no-net); `cpack -G DEB` builds the package, which names its
# dependencies, installs into a scratch root, whose tpx plays the installed demo headless, and
# uninstalls leaving nothing; lintian finds no error in it.
# Usage: package_test.sh BINARY_DIR WORK_DIR SOURCE_DIR
set -u
bin=$1
work=$2
src=$3
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" > /dev/null || { echo "SKIP: $1 is not installed (scripts/setup.sh installs it)"; exit 0; }; }
for tool in desktop-file-validate appstreamcli update-mime-database cpack dpkg dpkg-deb lintian; do need $tool; done
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

desktop-file-validate "$src/packaging/tpx.desktop" > desktop.log 2>&1 || fail "desktop-file-validate: $(cat desktop.log)"
[ -s desktop.log ] && fail "desktop-file-validate: $(cat desktop.log)"
grep -qx 'Exec=tpx %f' "$src/packaging/tpx.desktop" || fail "the entry does not start tpx with an optional file"
grep -qx 'MimeType=application/x-tpx-script-image;' "$src/packaging/tpx.desktop" || fail "no MIME type in the entry"
appstreamcli validate --no-net "$src/packaging/io.github.tpx_engine.tpx.metainfo.xml" > appstream.log 2>&1 ||
  fail "appstreamcli validate: $(cat appstream.log)"

# The MIME type: a private MIME database built from our XML knows *.bch (and *.BCH).
mkdir -p mime/packages && cp "$src/packaging/tpx-mime.xml" mime/packages/tpx.xml
update-mime-database "$PWD/mime" > mime.log 2>&1 || fail "update-mime-database: $(cat mime.log)"
grep -q '^application/x-tpx-script-image:\*\.bch$' mime/globs || fail "the MIME database has no *.bch: $(cat mime/globs)"

# The package, from this build tree.
cpack -G DEB --config "$bin/CPackConfig.cmake" -B "$PWD/deb" > cpack.log 2>&1 || fail "cpack: $(tail -20 cpack.log)"
deb=$(ls deb/tpx_*.deb 2> /dev/null | head -1)
[ -n "$deb" ] || fail "no package written: $(tail -5 cpack.log)"
echo "package: $deb ($(stat -c %s "$deb") bytes)"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6network6 libsdl2 libavcodec libfreetype6 libpng16 libpixman qt6-qpa-plugins fonts-ipafont-gothic; do
  grep -q "$d" <<< "$depends" || fail "the package does not depend on $d: $depends"
done
dpkg-deb -c "$deb" > contents.txt
for f in ./usr/bin/tpx ./usr/bin/tpxtool ./usr/share/applications/tpx.desktop ./usr/share/mime/packages/tpx.xml \
         ./usr/share/metainfo/io.github.tpx_engine.tpx.metainfo.xml ./usr/share/tpx/translations/tpx_en.qm \
         ./usr/share/tpx/demo/demo.bch ./usr/share/doc/tpx/copyright ./usr/share/doc/tpx/changelog.gz; do
  grep -q " $f\$" contents.txt || fail "not in the package: $f"
done

# Installed into a scratch root with its own package database, the demo played, removed.
root=$PWD/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" && touch "$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --admindir="$root/var/lib/dpkg" --force-not-root --force-depends \
  --force-script-chrootless --log=/dev/null "$@"; }
dpkg_root -i "$deb" > install.log 2>&1 || fail "dpkg -i: $(cat install.log)"
[ -x "$root/usr/bin/tpx" ] || fail "no tpx in the scratch root"
[ "$("$root/usr/bin/tpx" --version)" = "tpx 0.1" ] || fail "the installed tpx --version"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tpx" --headless --step 16 --ticks 30 --shot 30:demo.png \
  "$root/usr/share/tpx/demo" > run.log 2>&1 || fail "the installed tpx does not play the demo: $(cat run.log)"
[ -s demo.png ] || fail "no picture of the installed demo"
# The installed catalogue is the one read: English from the installed files.
mkdir empty
(cd empty && "$root/usr/bin/tpx" --headless --lang en) > en.log 2>&1
grep -qx '\[error\] No script file was found' en.log || fail "the installed English texts: $(cat en.log)"
dpkg_root -r tpx > remove.log 2>&1 || fail "dpkg -r: $(cat remove.log)"
left=$(find "$root" -path "$root/var" -prune -o -type f -print | head -5)
[ -z "$left" ] || fail "files left after removal: $left"

lintian --tag-display-limit 0 "$deb" > lintian.log 2>&1
grep '^E:' lintian.log && fail "lintian errors: $(grep '^E:' lintian.log)"
echo "lintian: $(grep -c '^W:' lintian.log) warnings"
echo PASS
