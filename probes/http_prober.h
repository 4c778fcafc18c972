#pragma once
// HTTP HEAD probing of "http://" and "https://" targets over one kept-alive connection per target.

// hostText is the target after "http://"; it lives as long as the process. A target that
// CheckHttpTarget refuses ends the process here with the fatal box and status -1. family as for
// ResolveHost: 0 (IPv4 first), AF_INET or AF_INET6.
void StartHttpProber(const char* hostText, double period, int hostIndex, int family = 0);
// The same over TLS for "https://" targets (default port 443); insecure skips the certificate
// checks. The handshake belongs to the connection, not to any probe's round trip.
void StartHttpsProber(const char* hostText, double period, int hostIndex, int insecure, int family = 0);

// For start-up, before the window opens: 0 when the target's request fits the prober's
// 8192-byte buffer; otherwise the refusal is in ErrorText and the result is -1.
int CheckHttpTarget(const char* hostText);
