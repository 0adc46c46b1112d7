#!/usr/bin/env bash
# Checks that the game's folders read bottom to top on the platform: a file
# under platform/ or a game folder includes headers of its own folder and the
# folders below it, never of one above it (nor of a host, a test or a tool);
# only a host's folder includes its library (SDL2, Emscripten); the services
# only hosts use (platform/services/) are no game folder's to include; and a
# host includes nothing of another host. Includes name a header by its path from the
# repository's root, so one starting with ../ is refused too.
# Prints each include that breaks the order and exits non-zero if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Bottom to top. Anything else the repository holds at its top (hosts/, tests/,
# tools/, bench/) is above all of them, and so is each folder's own tests/.
layers=(platform core court input frontend rally program online)
# The game's folders: all but the platform at the bottom.
game=("${layers[@]:1}")

git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' '*.inc' |
  awk -v layers="${layers[*]}" -v game="${game[*]}" '
    BEGIN {
      count = split(layers, names, " ")
      for (i = 1; i <= count; ++i) rank[names[i]] = i
      count = split(game, names, " ")
      for (i = 1; i <= count; ++i) ours[names[i]] = 1
      top["hosts"] = top["tests"] = top["tools"] = top["bench"] = 1
      bad = 0
    }
    function fail(file, line, text, why) {
      printf "%s:%d: %s (%s)\n", file, line, text, why
      bad = 1
    }
    {
      file = $0
      split(file, parts, "/")
      own = parts[1]
      host = (own == "hosts") ? parts[2] : ""
      if (!(own in rank) && host == "") next
      # A folder'"'"'s tests (its tests/ folder) are above every folder.
      if (host == "" && file ~ /\/tests\//) next
      number = 0
      while ((getline text < file) > 0) {
        ++number
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
        path = text
        sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", path)
        sub(/[">].*$/, "", path)
        if (path ~ /(^|\/)\.\.\//) { fail(file, number, text, "name a header by its path from the top"); continue }
        split(path, target, "/")
        folder = (path ~ /\//) ? target[1] : ""
        if (host != "") {
          if (folder == "hosts" && target[2] != host) fail(file, number, text, "a host includes nothing of another host")
          continue
        }
        if (path ~ /^(SDL2?\/|SDL[._]|emscripten)/)
          fail(file, number, text, own "/ is below the hosts; only a host includes its library")
        else if (own in ours && path ~ /^platform\/services\//)
          fail(file, number, text, "platform/services/ is for the hosts; the game calls the machine of platform/")
        else if (folder in rank && rank[folder] > rank[own])
          fail(file, number, text, folder "/ is above " own "/")
        else if (folder in top)
          fail(file, number, text, folder "/ is above " own "/")
      }
      close(file)
    }
    END { exit bad }
  '
