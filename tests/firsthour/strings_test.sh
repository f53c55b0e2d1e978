#!/usr/bin/env bash
# For translators: a game's strings exported to a PO file that gettext accepts, edited as a
# translator would (a longer text, a line break, a quote, a fuzzy entry, an untranslated one),
# imported into a new image that runs with every call, jump and thread start still landing;
# refusals name the entry: a character cp932 cannot hold, a text too long for a string
# constant, an entry from another image, a malformed PO file (with its line).
set -u
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
mkdir game
cat > game/game.tps <<'TPS'
title "翻訳テスト";
function greet(n) {
  Debmess("こんにちは", n);
  return n + 1;
}
function worker() {
  Debmess("別のスレッド", 7);
}
function main() {
  var i = 0;
  while (i < 2) { i = greet(i); }
  ThreadStart(1, &worker);
  ThreadNext();
  Debmess("さようなら", i);
  Debmess("そのまま", 0);
  Debmess("あいまい", 0);
  ThreadExit(0);
}
TPS
"$tool" script compile game/game.tps -o game/game.bch || fail "compile"
"$tpx" --headless game > before.log || fail "the original does not run"
"$tool" script strings export game/game.bch game.po || fail "export"
msgfmt --check -o /dev/null game.po 2> msgfmt.log || fail "msgfmt refuses the export: $(cat msgfmt.log)"
grep -c '^msgctxt ' game.po | grep -qx 5 || fail "not five entries: $(cat game.po)"
# The function a string lies in (by its source name from the line table the compiler wrote
# beside the image), the source line and the system function that receives the string.
grep -B4 '^msgid "こんにちは"$' game.po | grep -qx '#\. in greet, used by Debmess' || fail "context: $(cat game.po)"
grep -B4 '^msgid "こんにちは"$' game.po | grep -qx '#: game/game.tps:3' || fail "reference: $(cat game.po)"
grep -B4 '^msgid "さようなら"$' game.po | grep -qx '#\. in main, used by Debmess' || fail "context: $(cat game.po)"
# Without the line table: by its offset when the image has no name for it, the image offset.
mv game/game.bch.lines lines.keep
"$tool" script strings export game/game.bch bare.po || fail "export without lines"
mv lines.keep game/game.bch.lines
grep -B4 '^msgid "こんにちは"$' bare.po | grep -Eqx '#\. in func_[0-9A-F]{4}, used by Debmess' || fail "context: $(cat bare.po)"
grep -B4 '^msgid "こんにちは"$' bare.po | grep -Eqx '#: game.bch:[0-9]+' || fail "reference: $(cat bare.po)"

# The translator's edit: each msgstr after a msgid, by the original text.
python3 - <<'PY' || fail "edit"
import re
po = open("game.po", encoding="utf-8").read()
def translate(original, translation, fuzzy=False):
    global po
    pattern = re.compile(r'((?:#.*\n)*)(msgctxt .*\nmsgid "' + re.escape(original) + r'"\nmsgstr )""')
    flag = "#, fuzzy\n" if fuzzy else ""
    po, n = pattern.subn(lambda m: m.group(1) + flag + m.group(2) + translation, po)
    assert n == 1, original
translate("こんにちは", '"Hello there, \\"friend\\" - ようこそ"')
translate("別のスレッド", '""\n"Another\\n"\n"thread"')
translate("さようなら", '"Goodbye for now"')
translate("あいまい", '"Not sure yet"', fuzzy=True)
open("translated.po", "w", encoding="utf-8").write(po)
PY
msgfmt --check -o /dev/null translated.po 2> msgfmt.log || fail "msgfmt refuses the edited file: $(cat msgfmt.log)"
mkdir new
"$tool" script strings import game/game.bch translated.po -o new/game.bch 2> err.log || fail "import: $(cat err.log)"
"$tpx" --headless new > after.log 2> err.log || fail "the translated image does not run: $(cat err.log)"
cat > expected.log <<'OUT'
[info] Hello there, "friend" - ようこそ\n0
[info] Hello there, "friend" - ようこそ\n1
[info] Another\nthread\n7
[info] Goodbye for now\n2
[info] そのまま\n0
[info] あいまい\n0
OUT
diff expected.log after.log > diff.log || fail "the translated run: $(cat diff.log)"
[ "$(wc -l < before.log)" -eq 6 ] || fail "the original run: $(cat before.log)"
# Importing the untouched export gives back the same image.
"$tool" script strings import game/game.bch game.po -o same.bch || fail "import of the untouched export"
cmp -s same.bch game/game.bch || fail "an untouched export does not give back the same image"

# refused IMPORT-FILE PATTERN: the import fails with status 1, that line, and writes nothing.
refused() {
  "$tool" script strings import game/game.bch "$1" -o refused.bch 2> err.log
  status=$?
  [ "$status" -eq 1 ] || fail "$1: status $status: $(cat err.log)"
  grep -Eq "$2" err.log || fail "$1: $(cat err.log)"
  [ -e refused.bch ] && fail "$1: an image was written"
  return 0
}
sed 's/^msgstr "Goodbye for now"$/msgstr "Goodbye 😀"/' translated.po > emoji.po
refused emoji.po '^tpxtool script strings import: emoji\.po:[0-9]+:1: entry 0x[0-9A-F]{8} \("さようなら"\): the translation has characters cp932 cannot hold$'
python3 -c 'import sys; s=open("translated.po",encoding="utf-8").read(); open("long.po","w",encoding="utf-8").write(s.replace("\"Goodbye for now\"", "\"" + "x"*255 + "\""))'
refused long.po 'entry 0x[0-9A-F]{8} \("さようなら"\): the translation is 255 bytes in cp932; a string constant holds at most 254$'
sed 's/^msgid "さようなら"$/msgid "また明日"/' translated.po > other.po
refused other.po 'entry 0x[0-9A-F]{8}: the original text differs'
sed 's/^msgctxt "0x0*\([0-9A-F]*\)"$/msgctxt "0x7FFFFFF0"/' translated.po > offsets.po
refused offsets.po 'entry 0x7FFFFFF0: game/game\.bch has no string at that offset$'
printf 'msgid "a\nmsgstr ""\n' > broken.po
refused broken.po '^tpxtool script strings import: broken\.po:1:1: a quoted string is expected$'
echo PASS
