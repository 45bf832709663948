# A click on the "Reset" button once the script says it is ready (after the read-back frame).
# The button's centre comes from the description: (boxX + boxWidth / 2, boxY + 58 + 15).
run_log="$SHOWCASE_RUN_DIR/$SHOWCASE_RUN.log"
for _ in $(seq 1 300); do
  grep -q "CoinCounterGUI: ready for a click" "$run_log" 2>/dev/null && break
  sleep 0.1
done
description="$SHOWCASE_SOURCE/IMGUI.json"
read -r bx by bw <<<"$(python3 -c 'import json,sys; f=json.load(open(sys.argv[1]))["scenes"][0]["objects"][1]["scripts"][0]["fields"]; print(int(f["boxX"]), int(f["boxY"]), int(f["boxWidth"]))' "$description")"
x=$((bx + bw / 2))
y=$((by + 58 + 15))
xdotool search --sync --name "$SHOWCASE_WINDOW_TITLE" mousemove --window %1 "$x" "$y" sleep 0.3 click 1
