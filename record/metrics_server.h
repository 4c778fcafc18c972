#pragma once
// The metrics endpoint: /metrics over HTTP on a thread of its own, with a few connections at a
// time, each bounded in request size and in time, so that no scraper can hold up anything else.
#include <cstdint>

// Listens on text (PORT, ADDR:PORT or [ADDR]:PORT; loopback when no address is given). A text
// that is not such an address, or an address that cannot be listened on, is refused with a
// fatal message.
void ListenForMetrics(const char* text);
// Starts serving, once the store exists.
void StartMetricsServer();
// Closes the listening socket, so that a restarted program can take the port again.
void StopMetricsServer();
// Listens again after StopMetricsServer; a failure is told in the status text.
void ResumeMetricsServer();
// Splits text into a numeric address and a port. Returns 0, or -1 when it is not one.
int ParseListenAddress(const char* text, char* address, int addressSize, uint16_t* port);
