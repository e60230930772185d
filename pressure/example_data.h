// SPDX-License-Identifier: MIT
// The synthetic example sequence for any chosen series, from the resource table's example rows:
// the "some avg10" values as written there, the other lines and measures made from them.
#pragma once

#include "pressure/series.h"

// Series `series_spec` at example sample `sample` (0 .. example_sample_count - 1); NaN, a gap, for
// the first sample of an exact share, which has no read before it.
double example_series_value(const SeriesSpec& series_spec, int sample);

// The reading the example's final report shows for the resource.
PsiReading example_final_reading(int resource);
