#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets (fuzz/corpus/TARGET/) from real output: git's, in a
# scratch repository made here, the language service's (node_modules/typescript) and the
# highlighter worker's. Run it after a deliberate change of a format and review the diff; seeds
# stay small, as the tests run every target over all of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$root/fuzz/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

rm -rf "$corpus"
mkdir -p "$corpus"/{catfilebatch,commentstore,commitlog,highlighterreplies,namestatus,patchsplitter,porcelainstatus,sidebyside,tsserverframing,untrackedpatch,viewstate,worddiff}

# The repository: one commit on main, then a branch that changes it in every way git names.
export GIT_CONFIG_NOSYSTEM=1 HOME=$scratch GIT_AUTHOR_DATE='2024-01-01T00:00:00Z' GIT_COMMITTER_DATE='2024-01-01T00:00:00Z'
repo=$scratch/repo
git init -q -b main "$repo"
cd "$repo"
git config user.name Seeds
git config user.email seeds@example.invalid
printf 'int add(int a, int b)\n{\n    return a + b;\n}\n\nint sub(int a, int b)\n{\n    return a - b;\n}\n' >math.c
printf 'def greet(name):\n    print("Hello, " + name)\n\n\ngreet("world")\n' >greet.py
printf 'line one\nline two\nline three\n' >'notes with spaces.txt'
printf 'caf\xc3\xa9 cr\xc3\xa8me\n' >'naïve.txt'
printf 'keep\nme\n' >moved.txt
printf 'windows\r\nline ends\r\n' >crlf.txt
printf 'gone\n' >deleted.txt
printf 'target\n' >link-target.txt
ln -s link-target.txt link
printf 'run\n' >script.sh
git add -A
git commit -q -m base
git checkout -q -b feature
printf 'int add(int a, int b)\n{\n    return a + b + 0;\n}\n\nlong sub(long a, long b)\n{\n    return a - b;\n}\n\nint mul(int a, int b) { return a * b; }\n' >math.c
printf 'def greet(name):\n    print(f"Hello, {name}")\n\n\ngreet("world")' >greet.py
git mv moved.txt renamed.txt
git rm -q deleted.txt
cp 'notes with spaces.txt' copied.txt
printf 'line one\nline 2\nline three\n' >'notes with spaces.txt'
rm link && printf 'now a file\n' >link
chmod +x script.sh
printf 'caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9e \xf0\x9f\x8d\xae\n' >'naïve.txt'
git add -A
git commit -q -m changes
# Uncommitted and untracked changes on top.
printf 'line one\nline 2\nline three\nline four\n' >'notes with spaces.txt'
git add 'notes with spaces.txt'
printf 'windows\r\nline ends changed\r\n' >crlf.txt
printf 'new file\nwithout an end' >untracked.txt
printf 'binary\0data\n' >untracked.bin
mkdir -p 'dir/ü'
printf 'nested\n' >'dir/ü/deep.txt'

seed() { cat >"$corpus/$1/$2"; }

# name-status and porcelain output, as the change set reads them.
git diff --name-status -M -z main...HEAD -- | seed namestatus branch
git diff --name-status -M -z main -- | seed namestatus work-tree
git diff --name-status -M -z HEAD~1 HEAD -- | seed namestatus commit
git status --porcelain=v1 -z --untracked-files=all | seed porcelainstatus status
git stash -q && git status --porcelain=v1 -z --untracked-files=all | seed porcelainstatus untracked-only && git stash pop -q

# The branch's commits as the commit picker lists them.
log() { git log --no-show-signature --encoding=UTF-8 -z --format='%H%x00%h%x00%at%x00%an%x00%ae%x00%s' "$@" --; }
log main..HEAD | seed commitlog branch
log HEAD | seed commitlog whole-history
printf '%s\0abc1234\0\0\0nobody@example.invalid\0caf\xe9 \x1f\ttab\r\0' 0123456789abcdef0123456789abcdef01234567 \
    | seed commitlog odd-bytes

# The batched patch stream and patches of single files.
git diff --patch-with-raw -z --no-abbrev --no-ext-diff --no-color --no-textconv --find-renames main -- \
    | seed patchsplitter branch
git diff --patch-with-raw -z --no-abbrev --no-ext-diff --no-color HEAD~1 HEAD -- link script.sh \
    | seed patchsplitter type-change

# Stored objects as the texts of a review are read: blobs of every kind (an empty one among them),
# a name with no object and, in the short format, a tree.
printf '%s\n' HEAD:math.c HEAD:naïve.txt 0000000000000000000000000000000000000000 HEAD:crlf.txt \
    "$(git hash-object -w /dev/null)" HEAD:link | git cat-file --batch | seed catfilebatch blobs
printf '%s\n' HEAD:greet.py 'HEAD:no such file' HEAD: HEAD:script.sh \
    | git cat-file --batch='%(objecttype) %(objectsize)' | seed catfilebatch type-and-size

# The review document: the patches of a few files each, apart at zero bytes.
patch() { git diff --no-ext-diff --no-color --find-renames --unified=80 main -- "$@"; }
{ patch math.c; printf '\0'; patch greet.py; printf '\0'; patch 'naïve.txt'; } | seed sidebyside source-files
{ patch renamed.txt moved.txt; printf '\0'; patch deleted.txt; printf '\0'; patch crlf.txt; } | seed sidebyside rename-delete-crlf
{ patch link; printf '\0\x01Diff is too large to preview (6.3 MB).\0\x02'; patch 'notes with spaces.txt'; } \
    | seed sidebyside type-change-placeholder-collapsed
{ git diff --no-index --no-color /dev/null untracked.txt || true; } | seed sidebyside untracked
git diff --no-ext-diff --no-color --unified=0 main -- math.c | seed sidebyside no-context

# Changed lines as the word diff pairs them.
printf 'int add(int a, int b)\nlong sub(long a, long b)' | seed worddiff type-changed
printf '    return a + b;\n    return a + b + 0;' | seed worddiff argument-added
printf '    print("Hello, " + name)\n    print(f"Hello, {name}")' | seed worddiff string-format
printf 'caf\xc3\xa9 cr\xc3\xa8me\ncaf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9e \xf0\x9f\x8d\xae' | seed worddiff non-ascii
printf 'windows\r\nline ends changed\r' | seed worddiff carriage-returns

# Untracked files: a byte for the kind (0 file, 1 executable, 2 link), the name, a line feed, the bytes.
{ printf '\0untracked.txt\n'; cat untracked.txt; } | seed untrackedpatch no-final-newline
{ printf '\0notes with spaces.txt\n'; cat 'notes with spaces.txt'; } | seed untrackedpatch name-with-spaces
{ printf '\1script.sh\n'; cat script.sh; } | seed untrackedpatch executable
{ printf '\2link\nlink-target.txt'; } | seed untrackedpatch symbolic-link
{ printf '\0untracked.bin\n'; cat untracked.bin; } | seed untrackedpatch binary
{ printf '\0crlf.txt\n'; cat crlf.txt; } | seed untrackedpatch crlf
printf '\0empty\n' | seed untrackedpatch empty

# The stored files, as the stores write them.
cat <<'JSON' | seed commentstore two-comments
[
  {
    "body" : "Rename this.\nIt is — really — unclear.",
    "codeText" : "int add(int a, int b)\n{",
    "createdAt" : 756864000.123456,
    "endLine" : 2,
    "filePath" : "math.c",
    "id" : "6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "origin" : "diff",
    "startLine" : 1
  },
  {
    "body" : "Why \"f\"?",
    "codeText" : "    print(f\"Hello, {name}\")",
    "createdAt" : -0.5,
    "endLine" : 9007199254740993,
    "filePath" : "dir/ü/deep.txt",
    "id" : "00000000-0000-0000-0000-000000000001",
    "origin" : "source",
    "startLine" : 2
  }
]
JSON
printf '[]' | seed commentstore empty
cat <<'JSON' | seed viewstate anchored
{
  "anchorLineOffset" : 42,
  "anchorPath" : "math.c",
  "collapsedPaths" : [
    "greet.py",
    "dir/ü/deep.txt"
  ],
  "reviewedFingerprints" : {
    "greet.py" : "1f2e3d4c"
  }
}
JSON
printf '{\n  "collapsedPaths" : []\n}' | seed viewstate empty

# The language service's replies to the three requests the client sends.
tsserver=$root/node_modules/typescript/lib/tsserver.js
if command -v node >/dev/null && [[ -f $tsserver ]]; then
    project=$root/tests/data/tsproject
    file=$(find "$project/src" -name '*.ts' | sort | head -n 1)
    {
        printf '{"seq":1,"type":"request","command":"open","arguments":{"file":"%s"}}\n' "$file"
        printf '{"seq":2,"type":"request","command":"definition","arguments":{"file":"%s","line":1,"offset":10}}\n' "$file"
        printf '{"seq":3,"type":"request","command":"references","arguments":{"file":"%s","line":1,"offset":10}}\n' "$file"
        sleep 4
    } | (cd "$project" && timeout 20 node "$tsserver" 2>/dev/null) | sed "s|$root|/project|g" | seed tsserverframing session || true
fi
printf 'Content-Length: 76\r\n\r\n{"seq":0,"type":"response","command":"definition","request_seq":2,"success":false}\n' \
    | seed tsserverframing failure

# The highlighter worker's answers: the text, a zero byte, what the worker wrote.
worker=$root/src/highlighter/highlight-worker.js
if command -v node >/dev/null; then
    highlight() { # language file
        local bytes
        bytes=$(wc -c <"$2")
        { cat "$2"; printf '\0'; } >"$scratch/answer"
        { printf '{"id":0,"ignoreIllegals":true,"bytes":%d,"language":%s}\n' "$bytes" "$1"; cat "$2"; sleep 2; } \
            | NODE_PATH=$root/node_modules timeout 20 node "$worker" >>"$scratch/answer" 2>/dev/null || true
        cat "$scratch/answer"
    }
    highlight '"c"' math.c | seed highlighterreplies c
    highlight '"python"' greet.py | seed highlighterreplies python
    highlight 'null' crlf.txt | seed highlighterreplies detected-crlf
fi
printf 'x\0{"id":0,"ok":true,"length":1,"keys":["keyword"],"count":9223372036854775807}\n' \
    | seed highlighterreplies huge-count
echo "seeds: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1)"
