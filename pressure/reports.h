// SPDX-License-Identifier: MIT
// Console reports: the history header, sparklines, the final avg60/avg300 report, selftest.
// The format_ functions build the exact text; the print_ functions write it and flush.
#pragma once

#include <string>

#include "pressure/resources.h"

struct PressureContext;
struct PressureState;
struct PressureSource;
struct SeriesChoice;

std::string format_history_header(const PressureState& state);
std::string format_sparkline(const double* values, int count, const char* label);
std::string format_history(const PressureState& state);
std::string format_final_report(const PressureState& state,
                                const PsiReading readings[psi_resource_count],
                                const bool ok[psi_resource_count]);
// `heading`, then each shown series' mean over the last 60 and 300 seconds of its history
// (times after the last sample's less the window), gaps left out: what a source without the
// kernel's averages reports at Stop.
std::string format_history_means(const PressureState& state, const std::string& heading);
// The selftest output for the source's pressure files that the choice reads, read afresh.
std::string format_selftest(const PressureSource& source, const SeriesChoice& choice);

void print_history_header(PressureContext& context);
void print_history(PressureContext& context);
void print_sparkline(PressureContext& context, const double* values, int count,
                     const char* label);
void print_final_report(PressureContext& context, const PsiReading readings[psi_resource_count],
                        const bool ok[psi_resource_count]);

// Reads the files afresh, prints the selftest, sets "selftest: PASS" and redraws.
void run_selftest(PressureContext& context);
