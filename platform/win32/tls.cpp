#include "platform/tls.h"

#include <cstdio>

// The Windows programs do not speak TLS yet (Schannel is to come): https:// targets are
// refused at start as an unsupported protocol, so nothing below is ever reached.
bool TlsAvailable()
{
    return false;
}

TlsSession* TlsBegin(SocketHandle, const char*, int, TlsResume**, char* reason, int reasonSize)
{
    snprintf(reason, (size_t)reasonSize, "%s", "no TLS in this build");
    return nullptr;
}

int TlsHandshake(TlsSession*, char*, int)
{
    return TlsFailed;
}

bool TlsResumed(TlsSession*)
{
    return false;
}

int TlsSend(TlsSession*, const void*, int)
{
    return -1;
}

int TlsReceive(TlsSession*, void*, int)
{
    return -1;
}

bool TlsPending(TlsSession*)
{
    return false;
}

void TlsEnd(TlsSession*)
{
}

void TlsForget(TlsResume**)
{
}
