#!/usr/bin/env bash
# The README and the pages under docs/ hold together: the README names the
# two commands (scripts/run.sh, scripts/test.sh, which .ci/run calls), and
# every relative link of every page leads to a file of the tree and, where
# it names a section (#anchor), to a heading of that file, spelled as
# GitHub spells a heading's anchor (lower case, blanks as "-", other
# punctuation dropped).
#   docs_links_test.sh SOURCE_DIR
set -euo pipefail
source=$1
cd "$source"
bad=0
fail() {
  echo "FAILED: $*"
  bad=1
}
for command in scripts/run.sh scripts/test.sh; do
  grep -q "^    $command" README.md || fail "README.md does not show $command"
done
grep -q 'scripts/test.sh' .ci/run || fail ".ci/run does not call scripts/test.sh"

anchors_of() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}
for page in README.md docs/*.md; do
  folder=$(dirname "$page")
  # Every (target) of a Markdown link: [text](target).
  while read -r target; do
    case "$target" in http://* | https://* | mailto:*) continue ;; esac
    file=${target%%#*}
    anchor=""
    [[ "$target" == *"#"* ]] && anchor=${target#*#}
    path="$folder/$file"
    [ -z "$file" ] && path=$page
    [ -e "$path" ] || { fail "$page links to $target: no such file"; continue; }
    if [ -n "$anchor" ]; then
      anchors_of "$path" | grep -qx -- "$anchor" || fail "$page links to $target: no such heading"
    fi
  done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/')
done
[ "$bad" -eq 0 ] && echo "README.md names both commands; every link of README.md and docs/ resolves"
exit "$bad"
