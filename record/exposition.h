#pragma once
// The metrics in Prometheus' text exposition format.

// An upper bound of the text's length for the hosts now running.
int MetricsTextBound();
// Formats every host's metrics into out (size bytes, at least MetricsTextBound()). Returns the
// length.
int FormatMetricsText(char* out, int size);
// A label value with backslash, double quote and line feed escaped. Returns the length.
int EscapeLabelValue(const char* text, char* out, int size);
