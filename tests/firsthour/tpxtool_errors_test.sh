#!/usr/bin/env bash
# Every error path of tpxtool's command line and jobs: the exit status (2 a wrong command line,
# 1 a failed job), one English line on standard error prefixed "tpxtool COMMAND:" naming the
# file and the system's reason, and no output file left behind by a failed job.
set -u
. "$(dirname "$0")/lib.sh" "$1" "$2" || { echo "FAIL: cannot set up"; exit 1; }
mkdir dir archived
printf 'not an archive' > text.txt
printf 'entry' > archived/one.txt
"$tool" pack create good.bin archived || fail "pack create"
printf 'function main() {\n  Nope(1);\n}\n' > bad.tps
printf 'function main() {\n  Debmess("a");\n}\n' > argc.tps
printf '.entry start\n.import "Nope", 1\n.import "Debmess", 3\nstart:\n    Enter 0 0\n    Return\n' > imports.tas
chmod 000 text.txt 2>/dev/null; cp /dev/null unreadable; chmod 000 unreadable
readable_as_root=0; [ -r unreadable ] && readable_as_root=1
chmod 644 text.txt

# STATUS | ARGUMENTS | the first line of standard error (an extended regular expression)
while IFS='|' read -r status args pattern; do
  [ -z "$status" ] && continue
  eval "set -- $args"
  "$tool" "$@" > out.log 2> err.log
  got=$?
  [ "$got" -eq "$status" ] || fail "tpxtool $args: status $got, not $status: $(cat err.log)"
  first=$(head -1 err.log)
  [[ "$first" =~ $pattern ]] || fail "tpxtool $args: '$first' does not match '$pattern'"
done <<'CASES'
2||^usage: tpxtool COMMAND
2|frob|^tpxtool: unknown command 'frob'$
2|--frob|^tpxtool: unknown command '--frob'$
2|pack|^usage: tpxtool pack create
2|pack frob|^tpxtool pack: unknown subcommand 'frob' \(create, list, extract\)$
2|pack create|^tpxtool pack create: needs OUT.bin and DIR \(see 'tpxtool pack --help'\)$
2|pack create out.bin dir --level 9|^tpxtool pack create: unknown option '--level'
2|pack list|^tpxtool pack list: needs IN.bin
2|pack extract out.bin|^tpxtool pack extract: needs IN.bin and OUTDIR
1|pack create out.bin missing|^tpxtool pack create: missing: not a folder$
1|pack list missing.bin|^tpxtool pack list: cannot open missing.bin: No such file or directory$
1|pack list dir|^tpxtool pack list: cannot open dir: Is a directory$
1|pack list text.txt|^tpxtool pack list: text.txt is damaged or not a pack archive$
1|pack create dir/sub/out.bin dir|^tpxtool pack create: cannot write dir/sub/out.bin: No such file or directory$
1|pack extract good.bin text.txt/out|^tpxtool pack extract: cannot create 'text.txt/out/one.txt' \(Not a directory\)$
2|hzc1|^usage: tpxtool hzc1 pack
2|hzc1 frob|^tpxtool hzc1: unknown subcommand 'frob' \(pack, unpack\)$
2|hzc1 pack text.txt|^tpxtool hzc1 pack: needs IN and OUT
2|hzc1 pack text.txt out --prefix x|^tpxtool hzc1 pack: --prefix needs a byte count
2|hzc1 unpack text.txt|^tpxtool hzc1 unpack: needs IN and OUT
1|hzc1 pack missing out|^tpxtool hzc1 pack: cannot open 'missing' \(No such file or directory\)$
1|hzc1 pack text.txt out --prefix 99|^tpxtool hzc1 pack: --prefix is longer than the input$
1|hzc1 unpack text.txt out|^tpxtool hzc1 unpack: text.txt is not an hzc1 block$
1|hzc1 pack text.txt text.txt/out|^tpxtool hzc1 pack: cannot create 'text.txt/out' \(Not a directory\)$
2|image|^usage: tpxtool image encode
2|image frob|^tpxtool image: unknown subcommand 'frob' \(encode, decode\)$
2|image encode a.png|^tpxtool image encode: needs IN.png and OUT
2|image encode a.png out|^tpxtool image encode: --kind is required
2|image encode a.png out --kind jpeg|^tpxtool image encode: --kind must be rgb, rgba, parts or mask
2|image encode a.png out --kind parts --frames 0|^tpxtool image encode: --frames needs a number
2|image encode a.png out --kind rgb --offset 1|^tpxtool image encode: --offset needs X,Y
2|image encode a.png out --kind rgb --zoom 2|^tpxtool image encode: unknown option --zoom
2|image decode in|^tpxtool image decode: needs IN and OUT.png
1|image encode missing.png out --kind rgb|^tpxtool image encode: missing.png: No such file or directory$
1|image decode missing out.png|^tpxtool image decode: cannot open 'missing' \(No such file or directory\)$
1|image decode text.txt out.png|^tpxtool image decode: text.txt: 
2|script|^usage: tpxtool script compile
2|script frob x|^tpxtool script: unknown subcommand 'frob' \(compile, asm, disasm, strings\)$
2|script compile bad.tps|^tpxtool script compile: -o OUT.bch is required
2|script compile bad.tps -o|^tpxtool script compile: -o needs a file name
2|script compile a.tps b.tps -o out.bch|^tpxtool script compile: needs one input file
2|script asm -z|^tpxtool script asm: unknown option '-z'
2|script disasm|^tpxtool script disasm: needs IN.bch
2|script strings|^tpxtool script strings: needs export or import
2|script strings frob|^tpxtool script strings: unknown strings subcommand 'frob' \(export, import\)
2|script strings export in.bch|^tpxtool script strings: needs IN.bch and OUT.po
2|script strings import in.bch in.po|^tpxtool script strings: -o OUT.bch is required
1|script compile missing.tps -o out.bch|^tpxtool script compile: cannot read 'missing.tps': No such file or directory$
1|script compile bad.tps -o out.bch|^tpxtool script compile: bad.tps:2:3: unknown function 'Nope'$
1|script compile argc.tps -o out.bch|^tpxtool script compile: argc.tps:2:3: function 'Debmess' takes 2 arguments, 1 given$
1|script disasm text.txt|^tpxtool script disasm: text.txt: not a well-formed script image
1|script disasm dir|^tpxtool script disasm: cannot read 'dir': Is a directory$
1|script strings export missing.bch out.po|^tpxtool script strings export: cannot read 'missing.bch': No such file or directory$
1|script strings export text.txt out.po|^tpxtool script strings export: text.txt: not a well-formed script image
CASES
[ "$readable_as_root" -eq 0 ] && {
  "$tool" pack list unreadable 2> err.log; [ $? -eq 1 ] || fail "unreadable archive"
  grep -qx "tpxtool pack list: cannot open unreadable: Permission denied" err.log || fail "$(cat err.log)"
}
for f in out out.bin out.bch out.po out.png dir/sub; do [ -e "$f" ] && fail "a failed job left $f"; done

# --version and --help: status 0 on standard output.
[ "$("$tool" --version)" = "tpxtool 0.1" ] || fail "--version"
"$tool" --help | grep -q "^  script " || fail "--help"
for c in pack hzc1 image script; do "$tool" $c --help > /dev/null || fail "$c --help"; done

# An import the engine refuses: compile refuses it (above), asm writes the image and warns
# with the line; the engine then refuses to start it.
"$tool" script asm imports.tas -o imports.bch 2> err.log || fail "asm of refused imports: $(cat err.log)"
grep -qx "tpxtool script asm: imports.tas:2:1: warning: import 'Nope' is not a system function; the engine will refuse to start this image" err.log ||
  fail "asm warning 1: $(cat err.log)"
grep -qx "tpxtool script asm: imports.tas:3:1: warning: import 'Debmess' takes 2 arguments, not 3; the engine will refuse to start this image" err.log ||
  fail "asm warning 2: $(cat err.log)"
mkdir refused && mv imports.bch refused/
"$tpx" --headless refused > out.log 2>&1; [ $? -eq 1 ] || fail "the engine started an image it must refuse"
grep -q "^\[error\] インポートラベル'Nope'のリンクに失敗しました$" out.log || fail "the engine's refusal: $(cat out.log)"
echo PASS
