#pragma once
// TLS client sessions for https:// targets, on a connected non-blocking socket: OpenSSL on Linux,
// Schannel on Windows. The server's certificate is checked against the system's trust store
// (SSL_CERT_FILE and SSL_CERT_DIR add to it on Linux) and the host name; the name goes out as SNI.
#include "platform/net.h"

struct TlsSession;
// The last session a worker had, offered again on its next connection (resumption).
struct TlsResume;

enum { TlsDone = 0, TlsWantRead = 1, TlsWantWrite = 2, TlsFailed = -1 };

// A new session on the socket; nullptr when one cannot be made (reason in the text). insecure
// skips the certificate checks. *resume holds the session to offer, and is updated with the
// session the server grants (Schannel keeps its sessions itself and leaves it empty).
TlsSession* TlsBegin(SocketHandle socket, const char* hostName, int insecure, TlsResume** resume, char* reason,
    int reasonSize);
// One step of the handshake: TlsDone, TlsWantRead or TlsWantWrite (wait, then step again), or
// TlsFailed with the reason ("certificate has expired", "Hostname mismatch", ...) in the text.
int TlsHandshake(TlsSession* session, char* reason, int reasonSize);
// Whether the server took the offered session (no full handshake).
bool TlsResumed(TlsSession* session);
// The bytes taken, or -1 when the session cannot send.
int TlsSend(TlsSession* session, const void* data, int length);
// Bytes received (> 0); 0 when nothing is there yet; -1 when the session has ended.
int TlsReceive(TlsSession* session, void* buffer, int size);
// Whether received bytes wait inside the session, where polling the socket cannot see them.
bool TlsPending(TlsSession* session);
// The bytes the session has written to its socket so far, handshake included (to find a request's
// bytes among the socket's).
uint64_t TlsBytesWritten(TlsSession* session);
// Ends and frees the session; the socket stays the caller's.
void TlsEnd(TlsSession* session);
// Frees a kept session.
void TlsForget(TlsResume** resume);
