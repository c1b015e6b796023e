#!/usr/bin/env bash
# Draws every screen at the phone, tablet and desktop sizes into a folder, so that a change of look
# can be compared side by side with the pictures of the one before.
#   scripts/gallery.sh [FOLDER] [PREFIX]
#       FOLDER defaults to build/gallery (needs a built build/valcor); with PREFIX ("table", "lobby")
#       only the screens whose names start with it are drawn.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/gallery}"
only="${2:-}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
valcor="$PWD/build/valcor"
server="$PWD/build/valcor-server"
work="$(mktemp -d)"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Card ids run 2 to Ace in each suit of 13: the value of id is 2 + id % 13.
# A table in the middle of a game: a big hand against a pile topped by a 7, a short deck.
busy_game() {
    python3 - "$@" <<'PY'
import sys
hand_size = int(sys.argv[1])
ids = list(range(52))
pile = [1, 15, 3, 18]          # 3, 4, 5, 7 on top
rest = [i for i in ids if i not in pile]
deck, rest = rest[:8], rest[8:]
pfd, rest = rest[:3], rest[3:]
pfu, rest = rest[:3], rest[3:]
ofd, rest = rest[:3], rest[3:]
ofu, rest = rest[:3], rest[3:]
hand, rest = rest[:hand_size], rest[hand_size:]
opp, rest = rest[:7], rest[7:]
csv = lambda l: ",".join(map(str, l))
print("<opponent>Talbin</opponent>\\n<state>4</state>\\n<deck>%s</deck>\\n<pile>%s</pile>\\n"
      "<playerfacedowncards>%s</playerfacedowncards>\\n<playerfaceupcards>%s</playerfaceupcards>\\n"
      "<computer1facedowncards>%s</computer1facedowncards>\\n<computer1faceupcards>%s</computer1faceupcards>\\n"
      "<playerhand>%s</playerhand>\\n<computer1hand>%s</computer1hand>\\n<cleared>%s</cleared>\\n"
      % (csv(deck), csv(pile), csv(pfd), csv(pfu), csv(ofd), csv(ofu), csv(hand), csv(opp), csv(rest)))
PY
}
# The user's last card: a King on a pile topped by a 7, everything else gone.
last_card_game() {
    python3 - <<'PY'
ids = list(range(52))
hand, pile, opp = [11], [5], [20, 21, 22]
rest = [i for i in ids if i not in hand + pile + opp]
csv = lambda l: ",".join(map(str, l))
print("<opponent>Talbin</opponent>\\n<state>4</state>\\n<deck></deck>\\n<pile>%s</pile>\\n"
      "<playerfacedowncards></playerfacedowncards>\\n<playerfaceupcards></playerfaceupcards>\\n"
      "<computer1facedowncards></computer1facedowncards>\\n<computer1faceupcards></computer1faceupcards>\\n"
      "<playerhand>%s</playerhand>\\n<computer1hand>%s</computer1hand>\\n<cleared>%s</cleared>\\n"
      % (csv(pile), csv(hand), csv(opp), csv(rest)))
PY
}

# The user's Ace on a King, the other player with nothing to beat it: they pick the pile up.
pickup_game() {
    python3 - <<'PY'
ids = list(range(52))
pile, hand, opp = [9, 10, 11], [12, 26, 27], [1, 2, 3, 16]
pfd, pfu, ofd, ofu = [30, 31, 32], [33, 34, 35], [40, 41, 42], [43, 44, 45]
used = pile + hand + opp + pfd + pfu + ofd + ofu
rest = [i for i in ids if i not in used]
csv = lambda l: ",".join(map(str, l))
print("<opponent>Talbin</opponent>\\n<state>4</state>\\n<deck></deck>\\n<pile>%s</pile>\\n"
      "<playerfacedowncards>%s</playerfacedowncards>\\n<playerfaceupcards>%s</playerfaceupcards>\\n"
      "<computer1facedowncards>%s</computer1facedowncards>\\n<computer1faceupcards>%s</computer1faceupcards>\\n"
      "<playerhand>%s</playerhand>\\n<computer1hand>%s</computer1hand>\\n<cleared>%s</cleared>\\n"
      % (csv(pile), csv(pfd), csv(pfu), csv(ofd), csv(ofu), csv(hand), csv(opp), csv(rest)))
PY
}

# A picture in the gallery picker's folder, so the crop screen has something to show.
pictures="$work/pictures"
mkdir -p "$pictures"
cp assets/personas/"$(ls assets/personas | head -1)" "$pictures/photo.svg"
export XDG_PICTURES_DIR="$pictures"

# A game server on loopback for the lobby, on the port it picks. Without one the lobby shows its error.
port=1
if [ -x "$server" ]; then
    . scripts/server-port.sh
    "$server" --listen "127.0.0.1:0" --db "$work/games.db" --data-dir "$work/server" >"$work/server.log" 2>&1 &
    server_pid=$!
    port="$(server_port "$work/server.log" "$server_pid")"
fi

shoot() {  # NAME SIZE SCRIPT-LINES...
    local name="$1" size="$2"
    shift 2
    case "$name" in "$only"*) ;; *) return 0 ;; esac
    local data="$work/data-$name-$size"
    rm -rf "$data"
    mkdir -p "$data"
    {
        echo "setting player_name text Robin"
        echo "setting game_stats text <talbin_wins>3</talbin_wins><talbin_losses>2</talbin_losses><ostrel_wins>1</ostrel_wins>"
        printf '%s\n' "$@"
        echo "shot $out/${name}_${size}.png"
    } >"$work/script"
    if ! "$valcor" --headless --data-dir "$data" --seed 7 --server "http://127.0.0.1:$port" --size "$size" \
        --script "$work/script" >"$work/run.log" 2>&1; then
        echo "gallery: $name at $size failed:" >&2
        tail -3 "$work/run.log" >&2
    fi
}

for size in 360x640 450x800 1080x2400 1920x1080; do
    shoot menu "$size" "scene Menu" "wait 0.1"
    shoot menu_new_game "$size" "scene Menu" "press OnButton NewGame" "wait 0.1"
    shoot menu_resume "$size" "setting current_game text <opponent>Talbin</opponent>" "scene Menu" "wait 0.1"
    shoot opponents "$size" "scene Opponents" "press OnButton Brannic" "wait 0.1"
    shoot profile "$size" "scene Profile" "wait 0.1"
    shoot picker "$size" "scene Profile" "press browse_and_crop" "wait 0.1"
    shoot picker_crop "$size" "scene Profile" "press browse_and_crop" "press Picker_Choose 0" "wait 0.1"
    shoot options "$size" "scene Options" "wait 0.1"
    shoot stats "$size" "setting game_stats text <talbin_wins>1</talbin_wins><ostrel_losses>12</ostrel_losses>" \
        "scene Stats" "wait 0.1"
    shoot howtoplay "$size" "scene Howtoplay" "wait 0.1"
    shoot top_menu "$size" "scene Options" "press top_button_click" "wait 0.1"
    shoot table_deal "$size" "setting current_game text <opponent>Talbin</opponent>" "scene Table" "wait 1.2"
    shoot table_rearrange "$size" "setting current_game text <opponent>Talbin</opponent>" "scene Table" "wait 14"
    shoot table_busy "$size" "setting current_game text $(busy_game 14)" "scene Table" "wait 0.5" \
        "tap card 24" "wait 0.1"
    shoot table_big_hand "$size" "setting current_game text $(busy_game 26)" "scene Table" "wait 0.5" \
        "tap card 50" "wait 0.1"
    shoot table_small_hand "$size" "setting current_game text $(busy_game 4)" "scene Table" "wait 0.5" "wait 0.1"
    shoot table_flight "$size" "setting current_game text $(busy_game 14)" "scene Table" "wait 0.5" \
        "tap card 24" "press Discard_Click" "wait 0.12"
    shoot table_opponent_move "$size" "setting current_game text $(busy_game 14)" "scene Table" "wait 0.5" \
        "tap card 24" "press Discard_Click" "wait 4"
    shoot table_burn "$size" "setting current_game text $(busy_game 14)" "scene Table" "wait 0.5" \
        "tap card 34" "press Discard_Click" "wait 2.45"
    shoot table_pickup "$size" "setting current_game text $(pickup_game)" "scene Table" "wait 0.5" \
        "tap card 12" "press Discard_Click" "wait 2.45"
    shoot table_picked_up "$size" "setting current_game text $(pickup_game)" "scene Table" "wait 0.5" \
        "tap card 12" "press Discard_Click" "wait 4"
    shoot table_end "$size" "setting current_game text $(last_card_game)" "scene Table" "wait 0.5" \
        "tap card 11" "press Discard_Click" "wait 6"
    shoot lobby "$size" "scene Friends" "wait 2"
    shoot lobby_menu "$size" "scene Friends" "wait 2" "press Click_Menu" "wait 0.1"
    shoot friends_table "$size" "scene FriendsTable" "wait 1"
done
echo "gallery written to $out"
