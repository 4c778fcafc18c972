// TLS through Schannel (SSPI, secur32.dll): the system's own stack, so that the programs import
// only system DLLs. The server's chain and name are checked here after the handshake with
// crypt32's SSL policy (Schannel's own automatic check is not there under Wine). Schannel keeps
// sessions for resumption per credential and name on its own, so TlsResume is not needed here.
#define SECURITY_WIN32
#include "platform/tls.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include "platform/win32/system_text.h"

enum {
    TlsBufferSize = 16384 + 2048, // one whole record and its framing
};

// One connection's state, made by TlsBegin and freed by TlsEnd. Received bytes gather in in, are
// decrypted into plain and handed out from there; out holds only tokens from Initialize, while
// TlsSend uses a buffer of its own. The socket stays the caller's.
struct TlsSession {
    SocketHandle socket;
    int insecure;
    // Points into Credentials, shared with other sessions, so a session must not free it.
    CredHandle* credentials;
    CtxtHandle context;
    // Set by the first Initialize; decides whether the next call starts a context or continues
    // this one.
    bool haveContext;
    bool done; // handshake complete
    // Goes to Schannel as the target name and to VerifyServer as the name the certificate must
    // bear.
    char hostName[256];
    // Filled when the handshake completes; TlsSend relies on it.
    SecPkgContext_StreamSizes sizes;
    unsigned char in[TlsBufferSize]; // received, not yet decrypted
    int inLength;
    unsigned char out[TlsBufferSize]; // a handshake token still to send
    // The bytes from outSent up to outLength are still to go.
    int outLength, outSent;
    unsigned char plain[TlsBufferSize]; // decrypted, not yet handed out
    // The bytes from plainAt up to plainLength are still to be handed out.
    int plainLength, plainAt;
    uint64_t written; // bytes sent on the socket so far
};

// Acquired on first use and then kept, since sessions hold pointers into this array.
static CredHandle Credentials[2]; // [insecure]
static bool HaveCredentials[2];
static std::mutex CredentialsLock;

// Takes only 0 or 1, the index into both arrays. A failed acquisition leaves the flag false, so
// the next session tries again.
static CredHandle* CredentialsFor(int insecure)
{
    std::lock_guard<std::mutex> guard(CredentialsLock);
    if (!HaveCredentials[insecure]) {
        SCHANNEL_CRED cred;
        memset(&cred, 0, sizeof cred);
        cred.dwVersion = SCHANNEL_CRED_VERSION;
        // Manual validation makes Schannel accept the certificate unseen; the check is
        // VerifyServer's, called from TlsHandshake.
        cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | (insecure ? SCH_CRED_NO_SERVERNAME_CHECK : 0);
        TimeStamp expiry;
        if (AcquireCredentialsHandleA(nullptr, (char*)UNISP_NAME_A, SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr,
                nullptr, &Credentials[insecure], &expiry)
            != SEC_E_OK)
            return nullptr;
        HaveCredentials[insecure] = true;
    }
    return &Credentials[insecure];
}

// The reasons in the words the Linux programs use, so both say the same; others as the system says.
static void ReasonOf(SECURITY_STATUS status, char* reason, int size)
{
    switch (status) {
    // The SEC_E_ codes can come from InitializeSecurityContext, the CERT_E_ ones below from
    // VerifyServer; both lead to the same words.
    case SEC_E_WRONG_PRINCIPAL: snprintf(reason, (size_t)size, "Hostname mismatch"); return;
    case SEC_E_UNTRUSTED_ROOT: snprintf(reason, (size_t)size, "unable to get local issuer certificate"); return;
    case SEC_E_CERT_EXPIRED: snprintf(reason, (size_t)size, "certificate has expired"); return;
    case CERT_E_CN_NO_MATCH: snprintf(reason, (size_t)size, "Hostname mismatch"); return;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING: snprintf(reason, (size_t)size, "unable to get local issuer certificate"); return;
    case CERT_E_EXPIRED: snprintf(reason, (size_t)size, "certificate has expired"); return;
    default: break;
    }
    char text[256];
    // The number is added in either case, so a code can be looked up even when the system has no
    // text for it.
    bool known = SystemErrorText((DWORD)status, text, sizeof text);
    snprintf(reason, (size_t)size, "%s (0x%08lx)", known ? text : "Schannel error", (unsigned long)status);
}

// Only sets up the state; nothing is sent until TlsHandshake. A null result comes with a reason.
TlsSession* TlsBegin(SocketHandle socket, const char* hostName, int insecure, TlsResume**, char* reason,
    int reasonSize)
{
    // Any nonzero insecure becomes 1, as it is used as an array index.
    CredHandle* credentials = CredentialsFor(insecure ? 1 : 0);
    if (credentials == nullptr) {
        snprintf(reason, (size_t)reasonSize, "Schannel credentials cannot be had");
        return nullptr;
    }
    // This form of new leaves the plain fields unset, so a field that is read before it is written
    // must get its value below.
    TlsSession* s = new TlsSession;
    s->socket = socket;
    s->insecure = insecure;
    s->credentials = credentials;
    s->haveContext = false;
    s->done = false;
    snprintf(s->hostName, sizeof s->hostName, "%s", hostName);
    s->inLength = s->outLength = s->outSent = s->plainLength = s->plainAt = 0;
    s->written = 0;
    return s;
}

// The server's certificate against the system's roots and the host name (SSL policy). 0, or
// the error (a CERT_E_ or SEC_E_ code).
static long VerifyServer(TlsSession* s)
{
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesA(&s->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK ||
        certificate == nullptr)
        return SEC_E_CERT_UNKNOWN;
    CERT_CHAIN_PARA chainPara;
    memset(&chainPara, 0, sizeof chainPara);
    chainPara.cbSize = sizeof chainPara;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    long error = 0;
    // The certificate's own store holds what the server sent along, so intermediates the system
    // lacks can still be found.
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, 0, nullptr, &chain))
        error = (long)GetLastError();
    else if (chain->TrustStatus.dwErrorStatus & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
        error = CERT_E_UNTRUSTEDROOT; // Wine's SSL policy lets these pass
    else if (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_NOT_TIME_VALID)
        error = CERT_E_EXPIRED;
    else {
        wchar_t name[256];
        // hostName has at most 255 bytes and its zero, and UTF-8 never needs more wide characters
        // than bytes, so 256 are enough.
        MultiByteToWideChar(CP_UTF8, 0, s->hostName, -1, name, 256);
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl;
        memset(&ssl, 0, sizeof ssl);
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = name;
        CERT_CHAIN_POLICY_PARA policy;
        memset(&policy, 0, sizeof policy);
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status;
        memset(&status, 0, sizeof status);
        status.cbSize = sizeof status;
        // The return value tells only whether the check could be run; the verdict on the
        // certificate is in status.dwError.
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
            error = (long)GetLastError();
        else
            error = (long)status.dwError;
    }
    // Still null if the chain could not be built.
    if (chain != nullptr)
        CertFreeCertificateChain(chain);
    CertFreeCertificateContext(certificate);
    return error;
}

// ISC_REQ_ALLOCATE_MEMORY has Schannel allocate the output tokens, which is why Initialize and
// TlsEnd release them with FreeContextBuffer.
static const unsigned long ContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY
    | ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;

// One call of InitializeSecurityContext on what has been received. Its token goes to out; bytes
// it did not use stay at the front of in.
static SECURITY_STATUS Initialize(TlsSession* s)
{
    SecBuffer inBuffers[2];
    inBuffers[0].BufferType = SECBUFFER_TOKEN;
    inBuffers[0].pvBuffer = s->in;
    inBuffers[0].cbBuffer = (unsigned long)s->inLength;
    // Schannel turns this empty buffer into SECBUFFER_EXTRA to tell how many input bytes it left
    // over.
    inBuffers[1].BufferType = SECBUFFER_EMPTY;
    inBuffers[1].pvBuffer = nullptr;
    inBuffers[1].cbBuffer = 0;
    SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, inBuffers};
    SecBuffer outBuffer = {0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &outBuffer};
    unsigned long attributes = 0;
    TimeStamp expiry;
    // The first call passes neither context nor input and yields the ClientHello; later calls pass
    // both.
    SECURITY_STATUS status = InitializeSecurityContextA(s->credentials, s->haveContext ? &s->context : nullptr,
        s->hostName, ContextFlags, 0, 0, s->haveContext ? &inDesc : nullptr, 0, &s->context, &outDesc, &attributes,
        &expiry);
    s->haveContext = true;
    // TlsHandshake sends all of out before it calls here, so there a new token never replaces
    // unsent bytes.
    if (outBuffer.pvBuffer != nullptr) {
        if (outBuffer.cbBuffer <= sizeof s->out) {
            memcpy(s->out, outBuffer.pvBuffer, outBuffer.cbBuffer);
            s->outLength = (int)outBuffer.cbBuffer;
            s->outSent = 0;
        }
        FreeContextBuffer(outBuffer.pvBuffer);
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE)
        return status; // in stays as it is; more must come
    if (inBuffers[1].BufferType == SECBUFFER_EXTRA && inBuffers[1].cbBuffer > 0 &&
        (int)inBuffers[1].cbBuffer <= s->inLength) {
        // The unused bytes are the last ones of in: with 900 received and 200 left over, bytes 700
        // to 899 move to the front and inLength becomes 200. The ranges may overlap, hence
        // memmove.
        memmove(s->in, s->in + s->inLength - inBuffers[1].cbBuffer, inBuffers[1].cbBuffer);
        s->inLength = (int)inBuffers[1].cbBuffer;
    } else
        s->inLength = 0;
    return status;
}

// Receives more into in: 1 some came, 0 nothing yet, -1 the connection has ended.
static int ReceiveMore(TlsSession* s)
{
    // A full buffer that still lacks a whole message can never be completed, so it counts as an
    // ended connection.
    if (s->inLength >= (int)sizeof s->in)
        return -1;
    int r = recv(s->socket, (char*)s->in + s->inLength, (int)sizeof s->in - s->inLength, 0);
    if (r > 0) {
        s->inLength += r;
        return 1;
    }
    if (r < 0 && NetWouldBlock(NetLastError()))
        return 0;
    return -1;
}

// Made to be called again and again: on TlsWantRead or TlsWantWrite the caller waits for the
// socket and calls once more, and the work resumes from what the session holds. Reason is written
// only with TlsFailed.
int TlsHandshake(TlsSession* s, char* reason, int reasonSize)
{
    // False on the first call, so the ClientHello goes out before anything is read. After a wait
    // with part of a message in in, Initialize sees that part again, reports it incomplete, and
    // the loop then reads on.
    bool needInput = s->haveContext && s->outSent >= s->outLength && s->inLength == 0;
    for (;;) {
        while (s->outSent < s->outLength) {
            int r = send(s->socket, (const char*)s->out + s->outSent, s->outLength - s->outSent, 0);
            if (r < 0 && NetWouldBlock(NetLastError()))
                return TlsWantWrite;
            if (r <= 0) {
                snprintf(reason, (size_t)reasonSize, "the server ended the handshake");
                return TlsFailed;
            }
            s->outSent += r;
            s->written += (uint64_t)r;
        }
        if (s->done)
            return TlsDone;
        if (needInput) {
            int r = ReceiveMore(s);
            if (r == 0)
                return TlsWantRead;
            if (r < 0) {
                snprintf(reason, (size_t)reasonSize, "the server ended the handshake");
                return TlsFailed;
            }
        }
        SECURITY_STATUS status = Initialize(s);
        if (status == SEC_E_OK) {
            // Checked before done is set, so a refused certificate ends in TlsFailed, not TlsDone.
            long refused = s->insecure ? 0 : VerifyServer(s);
            if (refused != 0) {
                ReasonOf((SECURITY_STATUS)refused, reason, reasonSize);
                return TlsFailed;
            }
            // These sizes depend on the cipher agreed on, so they can be asked for only now.
            QueryContextAttributesA(&s->context, SECPKG_ATTR_STREAM_SIZES, &s->sizes);
            s->done = true; // a last token, if any, goes out above
        } else if (status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_I_CONTINUE_NEEDED) {
            // Bytes left over may already be the next message. Waiting for the socket then could
            // last forever, as they have been taken from it.
            needInput = status == SEC_E_INCOMPLETE_MESSAGE || s->inLength == 0;
        } else if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
            needInput = false; // no client certificate: go on without one
        } else {
            ReasonOf(status, reason, reasonSize);
            return TlsFailed;
        }
    }
}

// Tells whether the handshake reused an earlier session; false also when Schannel cannot say.
// Needs a context, so it is for use after the handshake.
bool TlsResumed(TlsSession* s)
{
    SecPkgContext_SessionInfo info;
    memset(&info, 0, sizeof info);
    if (QueryContextAttributesA(&s->context, SECPKG_ATTR_SESSION_INFO, &info) != SEC_E_OK)
        return false;
    return (info.dwFlags & SSL_SESSION_RECONNECT) != 0;
}

// All or nothing: returns length once the whole record is sent, otherwise -1. The data must fit
// one record, and the handshake must be done because sizes comes from it.
int TlsSend(TlsSession* s, const void* data, int length)
{
    // One per thread, so sessions on different threads do not mix their records, and the stack is
    // spared.
    static thread_local unsigned char message[TlsBufferSize];
    int header = (int)s->sizes.cbHeader, trailer = (int)s->sizes.cbTrailer;
    if (length > (int)s->sizes.cbMaximumMessage || header + length + trailer > (int)sizeof message)
        return -1;
    // EncryptMessage works in place and wants header, data and trailer side by side. With a header
    // of 5 bytes, 100 of data and a trailer of 16, the data starts at 5 and the trailer at 105.
    memcpy(message + header, data, (size_t)length);
    SecBuffer buffers[4] = {
        {(unsigned long)header, SECBUFFER_STREAM_HEADER, message},
        {(unsigned long)length, SECBUFFER_DATA, message + header},
        {(unsigned long)trailer, SECBUFFER_STREAM_TRAILER, message + header + length},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&s->context, 0, &desc, 0) != SEC_E_OK)
        return -1;
    // Added up anew because the trailer may come out shorter than cbTrailer, which is its upper
    // limit.
    int total = (int)(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    // A small request into a healthy connection's empty buffer goes out whole; a send that
    // cannot take it all is a connection that has failed.
    int sent = 0;
    // Each pass counts, also one that sent a part; bytes still left after 100 passes make the call
    // fail.
    for (int tries = 0; sent < total && tries < 100; tries++) {
        int r = send(s->socket, (const char*)message + sent, total - sent, 0);
        if (r > 0)
            sent += r, s->written += (uint64_t)r;
        else if (r < 0 && NetWouldBlock(NetLastError()))
            Sleep(1);
        else
            return -1;
    }
    return sent == total ? length : -1;
}

// Whether in holds a whole record (5-byte header, then its length).
static bool WholeRecord(const TlsSession* s)
{
    // Bytes 3 and 4 are the length, high byte first: 1 and 2 give 258, so the record is whole at
    // 263 bytes. The first test keeps the length from being read before it has arrived.
    return s->inLength >= 5 && s->inLength >= 5 + (s->in[3] << 8 | s->in[4]);
}

// Decrypts at most one record a call. Unlike recv, 0 means nothing to hand out yet, and the end of
// the connection is -1.
int TlsReceive(TlsSession* s, void* buffer, int size)
{
    if (s->plainAt >= s->plainLength) {
        s->plainAt = s->plainLength = 0;
        // A record already in in is used without touching the socket, which may have nothing more
        // to give.
        if (!WholeRecord(s)) {
            int r = ReceiveMore(s);
            if (r < 0)
                return -1;
            if (!WholeRecord(s))
                return 0;
        }
        // DecryptMessage decrypts in place and gives the four buffers new types, so the loop below
        // finds plaintext and leftover by type, not by position.
        SecBuffer buffers[4] = {
            {(unsigned long)s->inLength, SECBUFFER_DATA, s->in},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
        };
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
        SECURITY_STATUS status = DecryptMessage(&s->context, &desc, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE)
            return 0;
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE)
            return -1; // SEC_I_CONTEXT_EXPIRED: the server's close_notify; or a broken record
        unsigned char* extra = nullptr;
        int extraLength = 0;
        for (SecBuffer& b : buffers) {
            if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0 && b.cbBuffer <= sizeof s->plain) {
                // The plaintext lies inside in, so it must be copied out before the memmove below
                // overwrites it.
                memcpy(s->plain, b.pvBuffer, b.cbBuffer);
                s->plainLength = (int)b.cbBuffer;
            } else if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0) {
                extra = (unsigned char*)b.pvBuffer;
                extraLength = (int)b.cbBuffer;
            }
        }
        // Keeps the start of the next record, as Initialize does with its leftover.
        if (extra != nullptr && extraLength <= s->inLength) {
            memmove(s->in, s->in + s->inLength - extraLength, (size_t)extraLength);
            s->inLength = extraLength;
        } else
            s->inLength = 0;
        if (status == SEC_I_RENEGOTIATE) {
            // Post-handshake messages (TLS 1.3 session tickets): back to the context with them.
            SECURITY_STATUS again = Initialize(s);
            if (again != SEC_E_OK && again != SEC_I_CONTINUE_NEEDED && again != SEC_E_INCOMPLETE_MESSAGE)
                return -1;
            while (s->outSent < s->outLength) {
                int r = send(s->socket, (const char*)s->out + s->outSent, s->outLength - s->outSent, 0);
                if (r <= 0)
                    break;
                s->outSent += r;
                s->written += (uint64_t)r;
            }
        }
        // A record may carry no application data; the caller simply comes back later.
        if (s->plainLength == 0)
            return 0;
    }
    // With 1000 bytes decrypted and a size of 400, three calls give 400, 400 and 200.
    int n = s->plainLength - s->plainAt < size ? s->plainLength - s->plainAt : size;
    memcpy(buffer, s->plain + s->plainAt, (size_t)n);
    s->plainAt += n;
    return n;
}

// To be asked before waiting on the socket: bytes already taken from it no longer make it
// readable. True does not promise plaintext, as the record may hold only a handshake message.
bool TlsPending(TlsSession* s)
{
    return s->plainAt < s->plainLength || WholeRecord(s);
}

// Frees the session but neither closes the socket nor releases the shared credentials. It must run
// while the socket is still open, because it sends on it.
void TlsEnd(TlsSession* s)
{
    if (s->haveContext) {
        // One close_notify, not waited for.
        DWORD type = SCHANNEL_SHUTDOWN;
        SecBuffer control = {sizeof type, SECBUFFER_TOKEN, &type};
        SecBufferDesc controlDesc = {SECBUFFER_VERSION, 1, &control};
        // This only marks the context for shutdown; the InitializeSecurityContext call after it
        // makes the bytes to send.
        if (ApplyControlToken(&s->context, &controlDesc) == SEC_E_OK) {
            SecBuffer outBuffer = {0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &outBuffer};
            unsigned long attributes = 0;
            TimeStamp expiry;
            InitializeSecurityContextA(s->credentials, &s->context, s->hostName, ContextFlags, 0, 0, nullptr, 0,
                nullptr, &outDesc, &attributes, &expiry);
            if (outBuffer.pvBuffer != nullptr) {
                send(s->socket, (const char*)outBuffer.pvBuffer, (int)outBuffer.cbBuffer, 0);
                FreeContextBuffer(outBuffer.pvBuffer);
            }
        }
        DeleteSecurityContext(&s->context);
    }
    delete s;
}

// Nothing to release, as TlsBegin ignores its TlsResume argument.
void TlsForget(TlsResume**)
{
}

// Counts what the socket took, handshake and record framing included, so it exceeds the sum of the
// lengths given to TlsSend.
uint64_t TlsBytesWritten(TlsSession* s)
{
    return s->written;
}
