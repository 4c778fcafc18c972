#pragma once
// The metrics endpoint's reading of a request. Outside input: bounded, and never trusted.

enum {
    MetricsRequestLimit = 8192, // bytes of request line and headers; more is refused
    RequestIncomplete = 0, // the head has not ended yet
};

// What to answer the request head received so far (length bytes, not zero-terminated):
// RequestIncomplete, or an HTTP status: 200 for GET or HEAD of /metrics (a query is ignored),
// 404 for another path, 405 for another method, 400 for anything malformed, 431 when the
// head has not ended within MetricsRequestLimit bytes. *isHead is set for HEAD.
int ParseMetricsRequest(const char* data, int length, int* isHead);
