// Real roots of a cubic inside an interval, for the extremum searches of the integrated curve
// forms (an integral is extreme where the integrated cubic is zero).
#pragma once

// The roots of a·x³ + b·x² + c·x + d strictly inside (lo, hi), in double precision, ascending;
// returns how many (at most 3). A polynomial that is zero everywhere has none.
int FindCubicRootsInInterval(double a, double b, double c, double d, double lo, double hi, double roots[3]);
