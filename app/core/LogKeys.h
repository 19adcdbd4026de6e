#pragma once

namespace dbtap {

// The keys held with a key press, as LogKeyDown gets them: a set of Shift,
// Alt and Ctrl (other modifier keys are not in it).
enum TShiftState : unsigned { kShift = 1, kAlt = 2, kCtrl = 4 };

constexpr TShiftState operator|(TShiftState a, TShiftState b) {
  return static_cast<TShiftState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// The key code of the letter A, on every platform dbtap has.
inline constexpr int kSelectAllKey = 65;

// Whether a key pressed in the log selects the whole log: A with Ctrl alone,
// neither Shift nor Alt.
constexpr bool SelectsWholeLog(int key, TShiftState shift) {
  return key == kSelectAllKey && shift == kCtrl;
}

}  // namespace dbtap
