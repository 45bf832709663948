# The native input showcase: the player announces the mouse as device 1 and the keyboard as
# device 2 with their descriptors, and each injected press of the right arrow reaches the
# showcase's receiver as a KEYD and a KEYU of the keyboard with key code 275, while the legacy
# input manager still reports both presses.
set -u
source "$(dirname "$0")/../showcase-lib.sh"
run="$1"

mouse='{"interface":"SDL","type":"Mouse","product":"","manufacturer":"","serial":"","version":"","numButtons":255,"hasVerticalScrollWheel":true,"hasHorizontalScrollWheel":true}'
keyboard='{"interface":"SDL","type":"Keyboard","product":"","manufacturer":"","serial":"","version":""}'

count_lines() {
  grep -cF -- "$2" "$1" || true
}

showcase_no_errors "$run/headless.log" "headless run"
showcase_require_line "$run/headless.log" "NativeInputClock: done at frame" "the headless clock's quit"

for device in glcore vulkan; do
  log="$run/$device.log"
  showcase_no_errors "$log" "$device run"
  [ "$(count_lines "$log" "NativeInputSystem: device 1 $mouse")" = 1 ] || showcase_fail "$device run: the mouse is not device 1 with its descriptor"
  [ "$(count_lines "$log" "NativeInputSystem: device 2 $keyboard")" = 1 ] || showcase_fail "$device run: the keyboard is not device 2 with its descriptor"
  [ "$(count_lines "$log" "NativeInputSystem: KEYD device 2 key 275")" = 2 ] || showcase_fail "$device run: not two KEYD events of the right arrow"
  [ "$(count_lines "$log" "NativeInputSystem: KEYU device 2 key 275")" = 2 ] || showcase_fail "$device run: not two KEYU events of the right arrow"
  showcase_require_line "$log" "RightPressLogger: legacy right press 2" "$device run: the legacy input manager's second press"
  if grep -q "RightPressLogger: legacy right press 3" "$log"; then
    showcase_fail "$device run: the legacy path saw more than two presses"
  fi
  showcase_require_line "$log" "NativeInputClock: done at frame" "$device run: the clock's quit"
done
echo "check NativeInput: mouse and keyboard announced, two right presses as KEYD and KEYU on both devices and on the legacy path"
