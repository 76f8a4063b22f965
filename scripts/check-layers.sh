#!/usr/bin/env bash
# Fails, naming the file and the line, when an include reaches a folder that its
# own folder may not use:
#   - the library's folders stand in layers, and each uses only the folders below
#     it that the table names, and the public headers voiplib/include/nox (which
#     use nothing else);
#   - a filter uses filters/common and the public headers only;
#   - console/framework never uses console/app.
# An include is resolved as the compiler would: beside the including file first,
# then from the places the build puts on the include path, and last from any
# folder of the tree, where only a wrong include path would find it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# The library's folders and what each may use besides itself.
library_uses='
wire:
radios: wire
link: wire
audio: wire link
manager: wire radios link audio
'

sources() { find voiplib filters console -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \); }

{
  sources | sed 's/^/file /'
  printf '%s\n' "$library_uses" | sed -n 's/^\([a-z]*\):\(.*\)$/uses \1 \2/p'
  # file:line:text of each quoted include
  sources | xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null | sed 's/^/include /'
} | awk '
function normal(path,    parts, n, i, out, k, m) {
  n = split(path, parts, "/"); m = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == "..") { if (m > 0) m--; continue }
    out[++m] = parts[i]
  }
  path = ""
  for (k = 1; k <= m; k++) path = path (k > 1 ? "/" : "") out[k]
  return path
}
function dirname(path) { sub(/\/[^\/]*$/, "", path); return path }
function first(path, roots,    n, list, i, c) {
  n = split(roots, list, " ")
  for (i = 1; i <= n; i++) {
    c = normal(list[i] "/" path)
    if (c in exists) return c
  }
  return ""
}
function component(path, i,    parts) { split(path, parts, "/"); return parts[i] }
function fail(where, included, target, why) {
  printf "%s: includes \"%s\" (%s): %s\n", where, included, target, why
  failures++
}
$1 == "file" {
  exists[$2] = 1
  d = dirname($2); t = component(d, 1)
  if (!((t, d) in seen)) { seen[t, d] = 1; folders[t] = folders[t] " " d }
  next
}
$1 == "uses" {
  known[$2] = 1; allowed[$2, $2] = 1; neighbours[$2] = ""
  for (i = 3; i <= NF; i++) { allowed[$2, $i] = 1; neighbours[$2] = neighbours[$2] " " $i }
  next
}
$1 == "include" {
  line = substr($0, 9)
  split(line, at, ":"); file = at[1]; where = at[1] ":" at[2]
  included = line; sub(/^[^"]*"/, "", included); sub(/".*$/, "", included)
  dir = dirname(file)
  top = component(file, 1)
  if (top == "voiplib") {
    own = component(file, 2)
    target = first(included, dir " voiplib voiplib/include filters/common" folders["voiplib"])
    if (target == "" || component(target, 1) != "voiplib") next
    folder = component(target, 2)
    if (own == "include") {
      if (folder != "include") fail(where, included, target, "the public headers use only public headers")
    } else if (!(own in known)) {
      fail(where, included, target, "voiplib/" own " is no folder of the library'"'"'s table in scripts/check-layers.sh")
    } else if (folder != "include" && !((own, folder) in allowed)) {
      fail(where, included, target, "voiplib/" own " may use only" (neighbours[own] == "" ? " itself" : neighbours[own]) \
           " and the public headers")
    }
  } else if (top == "filters") {
    own = "filters/" component(file, 2)
    target = first(included, dir " filters/common voiplib/include filters voiplib" folders["filters"] folders["voiplib"])
    if (target == "") next
    if (index(target, own "/") == 1 || index(target, "filters/common/") == 1 || index(target, "voiplib/include/") == 1) next
    fail(where, included, target, "a filter uses only its own folder, filters/common and the public headers")
  } else if (top == "console" && component(file, 2) == "framework") {
    target = first(included, dir " console/framework console/app console" folders["console"])
    if (index(target, "console/app/") == 1) fail(where, included, target, "console/framework never uses console/app")
  }
}
END {
  if (failures) { printf "%d include(s) reach a folder their folder may not use\n", failures; exit 1 }
}'
