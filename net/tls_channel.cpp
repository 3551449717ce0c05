/*
 * Drives Schannel to run a TLS client session over a transport the caller supplies. The
 * constructor does the handshake, then the protocol check, then the certificate check, so an
 * object that exists has passed all three. Received bytes collect in the session's inbox, where
 * the provider also decrypts them in place. Plaintext is copied from there to a second buffer that
 * serves reads, and input the provider did not use moves to the inbox's front for the next call.
 * TLS failures set status_ and throw a fixed text; closed_ marks a session ended from either side.
 */
#include "net/tls_channel.h"

#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
// SCH_CREDENTIALS (TLS 1.3 where offered) is declared under this name.
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "net/tls_records.h"
#include "platform/encoding.h"
#include "platform/unique_handle.h"

namespace {

// Room for two whole records: the provider may leave part of the next one.
constexpr size_t kInboxBytes = 2 * kTlsMaxRecordBytes;

// Used for the handshake and again for the closing call. ISC_REQ_ALLOCATE_MEMORY makes the
// provider allocate output tokens, so each one must be released with FreeContextBuffer.
constexpr DWORD kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                  ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
// The provider checks nothing itself (our own chain check below does, for
// the host name), uses no client certificate and no weak ciphers.
constexpr DWORD kCredentialFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
constexpr DWORD kIgnoreRevocation = 0x00000080;  // SECURITY_FLAG_IGNORE_REVOCATION (wininet.h)
// Naming what is disabled, not what is enabled, leaves TLS 1.2 and anything newer to the system.
constexpr DWORD kOldProtocols = SP_PROT_SSL2 | SP_PROT_SSL3 | SP_PROT_TLS1_0 | SP_PROT_TLS1_1;

struct CredentialTraits {
    using Handle = CredHandle;
    static Handle Invalid() {
        Handle h;
        // SSPI handles are structs, not pointers, so "none" is a marked value that
        // SecIsValidHandle recognises.
        SecInvalidateHandle(&h);
        return h;
    }
    static bool IsValid(const Handle& h) { return SecIsValidHandle(&h); }
    static void Close(Handle h) { FreeCredentialsHandle(&h); }
};
struct ContextTraits {
    using Handle = CtxtHandle;
    // CredHandle and CtxtHandle are the same SecHandle type, so one invalid value serves both.
    static Handle Invalid() { return CredentialTraits::Invalid(); }
    static bool IsValid(const Handle& h) { return SecIsValidHandle(&h); }
    static void Close(Handle h) { DeleteSecurityContext(&h); }
};
struct CertificateTraits {
    using Handle = PCCERT_CONTEXT;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { CertFreeCertificateContext(h); }
};
struct ChainTraits {
    using Handle = PCCERT_CHAIN_CONTEXT;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { CertFreeCertificateChain(h); }
};
// A token the provider allocated (ISC_REQ_ALLOCATE_MEMORY).
struct ContextBufferTraits {
    using Handle = void*;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { FreeContextBuffer(h); }
};

// The process's own status for a Win32 failure of a call we make.
uint32_t StatusOfLastError() { return HRESULT_FROM_WIN32(GetLastError()); }

// TLS 1.3 where the system offers it: SCH_CREDENTIALS with the old
// protocols disabled. Systems without it refuse that form; they get
// SCHANNEL_CRED with TLS 1.2.
SECURITY_STATUS AcquireCredentials(CredHandle* handle) {
    TLS_PARAMETERS parameters = {};
    parameters.grbitDisabledProtocols = kOldProtocols;
    SCH_CREDENTIALS modern = {};
    modern.dwVersion = SCH_CREDENTIALS_VERSION;
    modern.dwFlags = kCredentialFlags;
    modern.cTlsParameters = 1;
    // Only a pointer is stored, so parameters must live until the acquire call returns.
    modern.pTlsParameters = &parameters;
    TimeStamp expiry;
    wchar_t package[] = UNISP_NAME_W;
    SECURITY_STATUS status = AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &modern,
                                                       nullptr, nullptr, handle, &expiry);
    // Any failure leads to the older form, not just an unknown structure version. The status the
    // caller sees is then that of the second attempt.
    if (status == SEC_E_OK) return status;
    SCHANNEL_CRED classic = {};
    classic.dwVersion = SCHANNEL_CRED_VERSION;
    classic.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    classic.dwFlags = kCredentialFlags;
    return AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &classic, nullptr, nullptr,
                                     handle, &expiry);
}

}  // namespace

struct TlsChannel::Session {
    // Declared before context so that it is destroyed after it: the security context goes first,
    // then the credentials it was made with.
    UniqueResource<CredentialTraits> credentials;
    UniqueResource<ContextTraits> context;
    // Kept for the whole session because post-handshake calls and the closing call pass the name
    // again.
    std::wstring target;
    TlsInbox inbox{kInboxBytes};
    TlsPlaintext plaintext;
    // Filled at the end of the handshake; Write takes its header, trailer and maximum message
    // sizes from here.
    SecPkgContext_StreamSizes sizes = {};
    bool tls13 = false;
};

TlsChannel::TlsChannel(ITlsTransport& transport, const std::string& serverName, uint32_t* status)
    : transport_(transport), session_(new Session) {
    try {
        Handshake(serverName);
        CheckProtocol();
        CheckCertificate(serverName);
    } catch (...) {
        // No object exists after a throwing constructor, so status() cannot be asked; the reason
        // has to leave through the pointer. The session's handles are released as the members
        // unwind.
        if (status) *status = status_;
        throw;
    }
    if (status) *status = 0;
}

// Defined here, where Session is a complete type, as unique_ptr needs to delete it. It sends no
// close_notify; that takes a call to Shutdown beforehand.
TlsChannel::~TlsChannel() = default;

// Callers catch or compare the text as const char*, and only the pointer is thrown, so thrown must
// be a string literal.
void TlsChannel::Fail(uint32_t status, const char* thrown) {
    status_ = status;
    throw thrown;
}

void TlsChannel::ReceiveMore() {
    TlsInbox& inbox = session_->inbox;
    // The inbox holds 2 * 18437 = 36874 bytes. If that is full and more is still wanted, the input
    // cannot be valid records, and a receive of zero bytes would make no progress.
    if (inbox.freeBytes() == 0) Fail(tls_status::kBadRecord, "socket recv failed");
    // The transport's own failure (time-out, reset, end) keeps its text.
    inbox.Received(transport_.ReceiveRaw(inbox.freeSpace(), inbox.freeBytes()));
}

// Alternates provider calls and receives until the provider reports success. The first call has no
// input and produces the opening message; later ones consume what the inbox holds.
void TlsChannel::Handshake(const std::string& serverName) {
    Session& s = *session_;
    {
        CredHandle handle;
        const SECURITY_STATUS status = AcquireCredentials(&handle);
        if (status != SEC_E_OK) Fail(static_cast<uint32_t>(status), "TLS handshake failed");
        s.credentials.reset(handle);
    }
    s.target = AnsiToWide(serverName);
    bool first = true;
    bool receive = false;
    for (;;) {
        if (receive) {
            try {
                ReceiveMore();
            } catch (const char* text) {
                // What the peer did to the handshake is its reason.
                const int error = WSAGetLastError();
                // The transport reports the peer's end only by this text, so the wording must
                // match it exactly. A status already set by ReceiveMore, as for a full inbox, is
                // kept.
                if (status_ == 0 && std::strcmp(text, "Server can't send data") == 0) {
                    status_ = tls_status::kPeerClosed;
                } else if (status_ == 0) {
                    status_ = error != 0 ? HRESULT_FROM_WIN32(error) : tls_status::kTimedOut;
                }
                throw "TLS handshake failed";
            }
            receive = false;
            bool malformed = false;
            // The count is ignored because partial records are normal here: the provider answers
            // them with kIncompleteMessage. Only bytes that cannot be TLS stop the handshake
            // early.
            WholeTlsRecords(s.inbox.data(), s.inbox.size(), &malformed);
            if (malformed) Fail(tls_status::kBadRecord, "TLS handshake failed");
        }
        const uint32_t status = CallProvider(first, "TLS handshake failed");
        const TlsHandshakeStep step = StepAfterHandshake(status);
        if (step == TlsHandshakeStep::kFailed) Fail(status, "TLS handshake failed");
        // The inbox is left as it is, so the next receive appends to the partial message.
        if (step == TlsHandshakeStep::kNeedBytes) {
            receive = true;
            continue;
        }
        first = false;
        // Bytes still in the inbox at this point stay there; they may be the server's first
        // protected records, which Read will process.
        if (step == TlsHandshakeStep::kDone) break;
        // Leftover input goes to the provider before any receive. Blocking for more could wait on
        // a server that has already sent its whole flight.
        receive = s.inbox.size() == 0;
    }
    CtxtHandle context = s.context.get();
    const SECURITY_STATUS status = QueryContextAttributesW(&context, SECPKG_ATTR_STREAM_SIZES, &s.sizes);
    if (status != SEC_E_OK) Fail(static_cast<uint32_t>(status), "TLS handshake failed");
}

void TlsChannel::CheckProtocol() {
    // The provider may offer what the credentials did not ask for (some
    // implementations ignore the disabled protocols): never below TLS 1.2.
    SecPkgContext_ConnectionInfo info = {};
    CtxtHandle context = session_->context.get();
    const SECURITY_STATUS status = QueryContextAttributesW(&context, SECPKG_ATTR_CONNECTION_INFO, &info);
    if (status != SEC_E_OK) Fail(static_cast<uint32_t>(status), "TLS handshake failed");
    // Read needs this later to tell a TLS 1.3 post-handshake message from a TLS 1.2 renegotiation
    // request, since both arrive with the same status.
    session_->tls13 = (info.dwProtocol & SP_PROT_TLS1_3_CLIENT) != 0;
    if ((info.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)) == 0) {
        Fail(static_cast<uint32_t>(SEC_E_UNSUPPORTED_FUNCTION), "TLS handshake failed");
    }
}

// Stands in for the provider's own validation, which the credential flags turn off. It builds a
// chain, applies the SSL policy for the host name, and lets CertificateVerdict combine the two
// results.
void TlsChannel::CheckCertificate(const std::string& serverName) {
    CtxtHandle context = session_->context.get();
    PCCERT_CONTEXT remote = nullptr;
    const SECURITY_STATUS status = QueryContextAttributesW(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote);
    // Takes ownership before the status is looked at, so the context is released on each path,
    // including the throws.
    const UniqueResource<CertificateTraits> certificate(remote);
    if (status != SEC_E_OK || !certificate) {
        Fail(status != SEC_E_OK ? static_cast<uint32_t>(status) : static_cast<uint32_t>(SEC_E_CERT_UNKNOWN),
             "TLS certificate refused");
    }
    LPSTR serverUsage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara = {};
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = serverUsage;
    // Revocation from what the system has cached only: no fetch goes
    // anywhere but to the peer.
    const DWORD chainFlags = CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | CERT_CHAIN_REVOCATION_CHECK_CACHE_ONLY;
    PCCERT_CHAIN_CONTEXT chainContext = nullptr;
    // The certificate's own store is passed as an extra source because it holds the intermediates
    // the server sent. Without it, a chain whose intermediates are not installed locally could
    // stay partial.
    if (!CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate.get()->hCertStore, &chainPara,
                                 chainFlags, nullptr, &chainContext)) {
        Fail(StatusOfLastError(), "TLS certificate refused");
    }
    const UniqueResource<ChainTraits> chain(chainContext);
    // The policy structure takes a non-const pointer and keeps no copy, so this buffer must
    // outlive the policy call.
    std::wstring name = AnsiToWide(serverName);
    HTTPSPolicyCallbackData https = {};
    https.cbStruct = sizeof https;
    https.dwAuthType = AUTHTYPE_SERVER;
    https.pwszServerName = &name[0];
    // Revocation the cache could not answer is no verdict: the policy skips
    // it (some implementations judge it before the host name), while a
    // revoked certificate still fails through the chain's own bits below.
    https.fdwChecks = kIgnoreRevocation;
    CERT_CHAIN_POLICY_PARA policyPara = {};
    policyPara.cbSize = sizeof policyPara;
    policyPara.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    policyPara.pvExtraPolicyPara = &https;
    CERT_CHAIN_POLICY_STATUS policy = {};
    policy.cbSize = sizeof policy;
    // A true return only means that the policy could be evaluated; the actual result is in
    // policy.dwError.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policyPara, &policy)) {
        Fail(StatusOfLastError(), "TLS certificate refused");
    }
    const uint32_t verdict = CertificateVerdict(chain.get()->TrustStatus.dwErrorStatus, policy.dwError);
    if (verdict != 0) Fail(verdict, "TLS certificate refused");
}

uint32_t TlsChannel::CallProvider(bool first, const char* failure) {
    Session& s = *session_;
    // The second, empty buffer is where the provider reports unused input, by changing its type to
    // SECBUFFER_EXTRA.
    SecBuffer in[2] = {{static_cast<unsigned long>(s.inbox.size()), SECBUFFER_TOKEN, s.inbox.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, out};
    unsigned long attributes = 0;
    CredHandle credentials = s.credentials.get();
    CtxtHandle context = s.context.get();
    // Schannel's rule: the new-context argument is never null; after the
    // first call it names the same context again.
    const uint32_t status = static_cast<uint32_t>(InitializeSecurityContextW(
        &credentials, first ? nullptr : &context, &s.target[0], kContextRequest, 0, 0, first ? nullptr : &inDesc,
        0, &context, &outDesc, &attributes, nullptr));
    // Ownership is taken once, on the call that creates the context, even if that call also
    // reports a failure. Later calls work on the same context.
    if (first && SecIsValidHandle(&context)) s.context.reset(context);
    const UniqueResource<ContextBufferTraits> token(out[0].pvBuffer);
    const TlsHandshakeStep step = StepAfterHandshake(status);
    // A token goes out on success and continuation, and as the alert the
    // provider wrote on a failure.
    if (token && out[0].cbBuffer > 0) {
        try {
            transport_.SendRaw(static_cast<const char*>(token.get()), out[0].cbBuffer);
        } catch (...) {
            // When the handshake has already failed, a failed send of the alert is swallowed so
            // that the provider's status, the real reason, is what gets returned.
            if (step != TlsHandshakeStep::kFailed) Fail(tls_status::kPeerClosed, failure);
        }
    }
    // What the provider took is gone; what it left over is the next input.
    if (!first && (step == TlsHandshakeStep::kContinue || step == TlsHandshakeStep::kDone)) {
        if (in[1].BufferType == SECBUFFER_EXTRA) {
            s.inbox.KeepTail(in[1].cbBuffer);
        } else {
            s.inbox.Clear();
        }
    }
    return status;
}

// Expects the message at the front of the inbox, where Read leaves it after keeping the tail.
// There is no loop as in Handshake: any status but kOk ends the read.
void TlsChannel::TakePostHandshake() {
    const uint32_t status = CallProvider(false, "socket recv failed");
    if (status != tls_status::kOk) Fail(status, "socket recv failed");
}

size_t TlsChannel::Read(char* buffer, size_t count, bool peek) {
    Session& s = *session_;
    // Loops because a record may yield no plaintext, such as a ticket or an empty record. Buffered
    // plaintext is served before closed_ is looked at, so data that came ahead of the close is
    // still delivered.
    while (s.plaintext.size() == 0) {
        if (closed_) throw "Server can't send data";
        bool malformed = false;
        if (WholeTlsRecords(s.inbox.data(), s.inbox.size(), &malformed) == 0) {
            if (malformed) Fail(tls_status::kBadRecord, "socket recv failed");
            ReceiveMore();
            continue;
        }
        // DecryptMessage works in place on this input and relabels the four buffers as header,
        // data, trailer and extra. It handles the first record; any that follow come back as
        // extra.
        SecBuffer buffers[4] = {{static_cast<unsigned long>(s.inbox.size()), SECBUFFER_DATA, s.inbox.data()},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
        CtxtHandle context = s.context.get();
        const SECURITY_STATUS status = DecryptMessage(&context, &desc, 0, nullptr);
        const TlsReadStep step = StepAfterDecrypt(static_cast<uint32_t>(status));
        if (step == TlsReadStep::kNeedBytes) {
            ReceiveMore();
            continue;
        }
        if (step == TlsReadStep::kFailed) Fail(static_cast<uint32_t>(status), "socket recv failed");
        // The plaintext lies inside the inbox: taken before the tail moves.
        size_t extra = 0;
        bool hasExtra = false;
        for (const SecBuffer& b : buffers) {
            if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
                s.plaintext.Add(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
            }
            if (b.BufferType == SECBUFFER_EXTRA) {
                extra = b.cbBuffer;
                hasExtra = true;
            }
        }
        // This must come before TakePostHandshake, which hands the provider whatever the inbox
        // then holds.
        if (hasExtra) {
            s.inbox.KeepTail(extra);
        } else {
            s.inbox.Clear();
        }
        if (step == TlsReadStep::kClosed) {
            closed_ = true;
        } else if (step == TlsReadStep::kRefused) {
            // Under TLS 1.3 this is how tickets and key updates arrive; under
            // 1.2 it is the server asking to renegotiate, which we refuse.
            if (!s.tls13) Fail(tls_status::kRenegotiationRefused, "socket recv failed");
            TakePostHandshake();
        }
    }
    return s.plaintext.Read(buffer, count, !peek);
}

// Splits the data into records of at most cbMaximumMessage bytes. If that is 16384, a count of
// 40000 goes out as 16384, 16384 and 7232; a count of 0 sends nothing.
void TlsChannel::Write(const char* bytes, size_t count) {
    Session& s = *session_;
    const size_t piece = s.sizes.cbMaximumMessage;
    std::vector<char> record(s.sizes.cbHeader + piece + s.sizes.cbTrailer);
    CtxtHandle context = s.context.get();
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(piece, count - done);
        std::copy(bytes + done, bytes + done + n, record.begin() + s.sizes.cbHeader);
        SecBuffer buffers[4] = {{s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                                {static_cast<unsigned long>(n), SECBUFFER_DATA, record.data() + s.sizes.cbHeader},
                                {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + s.sizes.cbHeader + n},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = EncryptMessage(&context, 0, &desc, 0);
        if (status != SEC_E_OK) Fail(static_cast<uint32_t>(status), "socket send failed");
        // The sizes are read back after encryption because the provider may use less than
        // cbTrailer. Sending the reserved size would put stray bytes between records.
        transport_.SendRaw(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
        done += n;
    }
}

void TlsChannel::Shutdown() noexcept {
    Session& s = *session_;
    // After the peer's close, or an earlier completed call, there is nothing to send.
    if (!s.context || closed_) return;
    try {
        DWORD kind = SCHANNEL_SHUTDOWN;
        SecBuffer control[1] = {{sizeof kind, SECBUFFER_TOKEN, &kind}};
        SecBufferDesc controlDesc = {SECBUFFER_VERSION, 1, control};
        CtxtHandle context = s.context.get();
        // This only tells the provider to shut down; the InitializeSecurityContextW call after it
        // produces the close_notify bytes.
        if (ApplyControlToken(&context, &controlDesc) != SEC_E_OK) return;
        SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
        SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, out};
        unsigned long attributes = 0;
        CredHandle credentials = s.credentials.get();
        InitializeSecurityContextW(&credentials, &context, &s.target[0], kContextRequest, 0, 0, nullptr, 0,
                                   &context, &outDesc, &attributes, nullptr);
        const UniqueResource<ContextBufferTraits> token(out[0].pvBuffer);
        if (token && out[0].cbBuffer > 0) transport_.SendRaw(static_cast<const char*>(token.get()), out[0].cbBuffer);
    } catch (...) {
        // The connection is ending anyway; a peer that went first loses nothing.
    }
    // Set even when the send failed, so a later Read throws once the buffered plaintext is used
    // up.
    closed_ = true;
}
