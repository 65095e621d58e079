#pragma once

namespace mnemara::color::contrast {

// Contrast ratios between tones (L*), from 1 to 21.
double ratioOfTones(double toneA, double toneB);
double ratioOfYs(double y1, double y2);

// The lowest tone above `tone` (highest below, for darker) that reaches the ratio, or -1
// when none does. The Unsafe forms give 100 (or 0) instead of -1.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);

} // namespace mnemara::color::contrast
