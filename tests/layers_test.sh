#!/usr/bin/env bash
# Each folder includes only folders below it: startup > setup, dialogs, players > program > store
# > platform/media > platform/forms > platform/dos > platform/system > platform/lock (the lock's
# X11 part and the guard, with no toolkit). Beside them, the demo maker
# (demo/) stands on the store, the platform and the file writers (fixtures/), which include
# nothing of the program. Prints every include that reaches up or sideways and fails when there
# is one.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed() {
    case $1 in
    platform/lock) echo "platform/lock" ;;
    platform/system) echo "platform/lock platform/system" ;;
    platform/dos) echo "platform/lock platform/system platform/dos" ;;
    platform/forms) echo "platform/lock platform/system platform/dos platform/forms" ;;
    platform/media) echo "platform/lock platform/system platform/dos platform/forms platform/media" ;;
    store) echo "platform/lock platform/system platform/dos store" ;;
    program) echo "platform/lock platform/system platform/dos platform/forms platform/media store program" ;;
    players | setup | dialogs)
        echo "platform/lock platform/system platform/dos platform/forms platform/media store program $1" ;;
    startup)
        echo "platform/lock platform/system platform/dos platform/forms platform/media store program players" \
            "setup dialogs startup" ;;
    fixtures) echo "fixtures" ;;
    demo) echo "platform/lock platform/system platform/dos platform/forms platform/media store fixtures demo" ;;
    esac
}

bad=0
for folder in platform/lock platform/system platform/dos platform/forms platform/media store program players \
    setup dialogs startup fixtures demo; do
    [ -d "$folder" ] || continue
    ok=$(allowed "$folder")
    while IFS=: read -r file line text; do
        target=$(sed -E 's/.*#include "([^"]+)\/[^/]+".*/\1/' <<<"$text")
        case " $ok " in
        *" $target "*) ;;
        *) echo "$file:$line: $folder may not include $target" && bad=1 ;;
        esac
    done < <(grep -n '#include "' "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
done
exit $bad
