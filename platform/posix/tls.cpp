/*
 * Runs TLS client sessions with OpenSSL over sockets the caller owns. TlsBegin prepares a session,
 * TlsHandshake is repeated as the socket becomes ready until it is done or failed, then TlsSend
 * and TlsReceive carry data and TlsEnd frees it. One context, made on first use, serves all
 * sessions. KeepSession stores granted sessions in the caller's TlsResume, from which the next
 * TlsBegin tries to resume.
 */
#include "platform/tls.h"

#include <arpa/inet.h>
#include <cstdio>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

struct TlsSession {
    SSL* ssl;
};

// Owns one reference to its session, released by KeepSession when a newer one comes or by
// TlsForget.
struct TlsResume {
    SSL_SESSION* session;
};

static SSL_CTX* Context;
static int ResumeIndex = -1; // SSL ex_data slot: the TlsResume** of the session's worker
static std::once_flag ContextOnce;

// TLS 1.3 grants sessions after the handshake, inside later reads: keep the newest.
static int KeepSession(SSL* ssl, SSL_SESSION* session)
{
    TlsResume** resume = (TlsResume**)SSL_get_ex_data(ssl, ResumeIndex);
    if (resume == nullptr)
        return 0;
    if (*resume == nullptr)
        *resume = new TlsResume{nullptr};
    if ((*resume)->session != nullptr)
        SSL_SESSION_free((*resume)->session);
    (*resume)->session = session;
    return 1; // the reference is ours now
}

static void MakeContext()
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr)
        return;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(context);
    // OpenSSL's own store is off: the callback is the sole keeper of sessions.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context, KeepSession);
    ResumeIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    Context = context;
}

static void ReasonText(char* reason, int size, const char* fallback)
{
    // Takes the oldest queued error, then empties the queue, since a leftover would make
    // SSL_get_error misjudge a later call on this thread.
    unsigned long e = ERR_get_error();
    if (e != 0)
        ERR_error_string_n(e, reason, (size_t)size);
    else
        snprintf(reason, (size_t)size, "%s", fallback);
    ERR_clear_error();
}

TlsSession* TlsBegin(SocketHandle socket, const char* hostName, int insecure, TlsResume** resume, char* reason,
    int reasonSize)
{
    // Runs once even when several threads begin together. If it fails, Context stays null and
    // later calls fail here too.
    std::call_once(ContextOnce, MakeContext);
    SSL* ssl = Context != nullptr ? SSL_new(Context) : nullptr;
    if (ssl == nullptr) {
        ReasonText(reason, reasonSize, "cannot make a TLS session");
        return nullptr;
    }
    SSL_set_fd(ssl, socket);
    in6_addr any;
    // Only whether the text parses matters; in6_addr is large enough for either family's result.
    bool literal = inet_pton(AF_INET, hostName, &any) == 1 || inet_pton(AF_INET6, hostName, &any) == 1;
    if (!literal)
        SSL_set_tlsext_host_name(ssl, hostName); // SNI carries names, never addresses
    if (!insecure) {
        SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        // An address is matched against the certificate's IP entries, a name against its host
        // names.
        if (literal)
            X509_VERIFY_PARAM_set1_ip_asc(param, hostName);
        else
            SSL_set1_host(ssl, hostName);
    }
    // KeepSession writes through this pointer during later reads, so what resume points to must
    // stay in place until TlsEnd.
    SSL_set_ex_data(ssl, ResumeIndex, resume);
    // OpenSSL takes a reference of its own, so KeepSession may free the stored one while this
    // connection still uses it.
    if (*resume != nullptr && (*resume)->session != nullptr)
        SSL_set_session(ssl, (*resume)->session);
    SSL_set_connect_state(ssl);
    return new TlsSession{ssl};
}

static int WantOf(SSL* ssl, int r)
{
    int e = SSL_get_error(ssl, r);
    if (e == SSL_ERROR_WANT_READ)
        return TlsWantRead;
    if (e == SSL_ERROR_WANT_WRITE)
        return TlsWantWrite;
    return TlsFailed;
}

int TlsHandshake(TlsSession* session, char* reason, int reasonSize)
{
    int r = SSL_do_handshake(session->ssl);
    if (r == 1)
        return TlsDone;
    int want = WantOf(session->ssl, r);
    if (want != TlsFailed)
        return want;
    long verified = SSL_get_verify_result(session->ssl);
    // A certificate's verification error says more than the general handshake error that follows
    // from it.
    if (verified != X509_V_OK)
        snprintf(reason, (size_t)reasonSize, "%s", X509_verify_cert_error_string(verified));
    else
        ReasonText(reason, reasonSize, "the server ended the handshake");
    return TlsFailed;
}

bool TlsResumed(TlsSession* session)
{
    return SSL_session_reused(session->ssl) == 1;
}

int TlsSend(TlsSession* session, const void* data, int length)
{
    int r = SSL_write(session->ssl, data, length);
    if (r > 0)
        return r;
    ERR_clear_error();
    return -1;
}

// 0 means no data can be read yet; -1 covers both a failure and the peer's close.
int TlsReceive(TlsSession* session, void* buffer, int size)
{
    int r = SSL_read(session->ssl, buffer, size);
    if (r > 0)
        return r;
    int want = WantOf(session->ssl, r);
    ERR_clear_error();
    return want == TlsFailed ? -1 : 0;
}

// Such bytes have already left the socket, so poll would not report them: drain these before
// waiting.
bool TlsPending(TlsSession* session)
{
    return SSL_pending(session->ssl) > 0;
}

void TlsEnd(TlsSession* session)
{
    // Cut off first, so that nothing from here on can reach the caller's resume pointer.
    SSL_set_ex_data(session->ssl, ResumeIndex, nullptr);
    SSL_shutdown(session->ssl); // one close_notify, not waited for
    ERR_clear_error();
    SSL_free(session->ssl);
    delete session;
}

void TlsForget(TlsResume** resume)
{
    if (*resume == nullptr)
        return;
    if ((*resume)->session != nullptr)
        SSL_SESSION_free((*resume)->session);
    delete *resume;
    *resume = nullptr;
}

// Counts bytes written to the socket, with handshake and record overhead, so it runs ahead of the
// lengths given to TlsSend.
uint64_t TlsBytesWritten(TlsSession* session)
{
    return BIO_number_written(SSL_get_wbio(session->ssl));
}
