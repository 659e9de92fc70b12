#pragma once

#include "framework/EmailMessage.h"
#include "framework/Text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace fw {

// SMTP client. SendMail connects to Address:Port and sends the queued messages in order;
// it returns at once and reports through the events below, always raised later from the
// event loop of the main thread (never inside SendMail). Destroying the socket inside any
// event is safe.
//
// Each message's attachments are read and the message rendered on a thread of the socket's
// before the connection is made (or before the message's turn, for one queued meanwhile), so a
// large file never stops the window; a file that cannot be read whole fails the send with
// Error(kErrorAttachment) before anything is sent, its attachment saying why.
//
// With an empty Username the session opens with HELO and does not authenticate; with one
// it opens with EHLO, takes STARTTLS when the server offers it (the certificate must be
// trusted; a failed handshake is an Error, never a fall-back to clear text) and then
// authenticates with AUTH PLAIN or LOGIN, whichever the server offers.
//
// A message leaves the queue once the server accepted or refused it. A refusal (any reply
// that is not the one expected, at any step) raises ServerError with the server's code and
// text and ends the session: no MailSent follows, and later messages stay queued.
//
// Replies are read strictly: every line carries the same three-digit code followed by a blank
// or "-", and a reply holds at most 100 lines and 64 KiB; anything else is Error(kErrorProtocol).
class SMTPSocket {
public:
    // Codes of the Error event.
    static constexpr int32_t kErrorLostConnection = 102;
    static constexpr int32_t kErrorNameResolution = 103;
    static constexpr int32_t kErrorConnectionRefused = 104;
    static constexpr int32_t kErrorInvalidPort = 107;
    static constexpr int32_t kErrorTimeout = 110;
    static constexpr int32_t kErrorTLS = 111;
    static constexpr int32_t kErrorProtocol = 112; // a reply the client cannot read
    static constexpr int32_t kErrorNoMessage = 113; // the message could not be rendered
    static constexpr int32_t kErrorNoTransport = 114; // the network plug-in could not be loaded
    // An attachment cannot be sent whole: its EmailAttachment::problem() says why. Nothing was sent.
    static constexpr int32_t kErrorAttachment = 115;

    SMTPSocket();
    ~SMTPSocket();
    SMTPSocket(const SMTPSocket&) = delete;
    SMTPSocket& operator=(const SMTPSocket&) = delete;

    String Address;
    int32_t Port = 25;
    String Username;
    String Password;
    std::vector<EmailMessagePtr> Messages;

    void SendMail();
    // Drops the connection; no event follows. Queued messages stay.
    void Disconnect();
    bool IsConnected() const;
    // A session is under way: connecting, talking, or about to report.
    bool busy() const;

    // Seconds that each reply may take from its command (the greeting from the connection),
    // however the server trickles it, before the session fails with Error(kErrorTimeout); while
    // a message's body is written, each part written restarts the count. Applies to the next
    // SendMail.
    void setTimeout(int seconds) { m_timeout = seconds; }
    int timeout() const { return m_timeout; }
    static void setDefaultTimeout(int seconds);

    // Certificates (PEM) trusted besides the system's, for the STARTTLS handshake.
    static void addTrustedCertificates(const String& pem);
    static void clearTrustedCertificates();

    std::function<void()> ConnectionEstablished;
    std::function<void(EmailMessagePtr)> MessageSent;
    std::function<void()> MailSent;
    std::function<void(int32_t code, const String& text, EmailMessagePtr message)> ServerError;
    std::function<void(int32_t code)> Error;

private:
    class Session;
    std::shared_ptr<Session> m_session;
    int m_timeout;
};

} // namespace fw
