# Two presses of the right arrow into the player's window once its clock waits for them, a quarter
# second apart so that each lands in a frame of its own.
run_log="$SHOWCASE_RUN_DIR/$SHOWCASE_RUN.log"
for _ in $(seq 1 200); do
  grep -q "NativeInputClock: waiting for a key" "$run_log" 2>/dev/null && break
  sleep 0.1
done
xdotool search --sync --name "$SHOWCASE_WINDOW_TITLE" key --window %1 --delay 250 Right Right
