#!/usr/bin/env bash
# No input: keeps each windowed run's screenshot. The player resolves the script's relative path
# against its current folder, the data folder, which both windowed runs share; the other run's file
# goes first, and once this player has quit its file moves to <run>-capture.png for check.sh.
set -u
capture="$SHOWCASE_RUN_DIR/${SHOWCASE_NAME}_Data/LODBillboardCapture.png"
rm -f "$capture"
while kill -0 "$SHOWCASE_PLAYER_PID" 2>/dev/null; do sleep 0.2; done
[ -f "$capture" ] && mv -f "$capture" "$SHOWCASE_RUN_DIR/$SHOWCASE_RUN-capture.png"
exit 0
