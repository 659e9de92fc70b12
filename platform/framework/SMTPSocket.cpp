#include "framework/SMTPSocket.h"

#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/NetTransport.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <system_error>
#include <thread>
#include <utility>

namespace fw {

namespace {

int g_defaultTimeout = 60;
// a reply longer than this is no SMTP reply: a server that never ends one cannot fill memory
constexpr qsizetype kMaxReplyBytes = 64 * 1024;
constexpr std::size_t kMaxReplyLines = 100;
// A message's body goes out a piece at a time, as the connection takes it, rather than copied
// into the socket whole.
constexpr qsizetype kBodyPiece = 256 * 1024;

std::vector<String>& extraCertificates()
{
    static std::vector<String> certs;
    return certs;
}

// The network plug-in, opened on the first connection; null when it cannot be loaded.
CreateNetTransport transportFactory()
{
    static const auto found =
        reinterpret_cast<CreateNetTransport>(Application::plugInSymbol(kNetPlugInFile, kCreateNetTransportSymbol));
    return found;
}

// The name we greet with: the machine's, reduced to what a domain may hold.
QByteArray heloName()
{
    QByteArray out;
    for (char c : QSysInfo::machineHostName().toLatin1())
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
            out += c;
    return out.isEmpty() ? QByteArray("localhost") : out;
}

// DATA's payload: CRLF line ends, lines that begin with "." doubled, and the final "." line.
QByteArray dotStuffed(const String& source)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(source.size() + source.size() / 32 + 8));
    bool lineStart = true;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < source.size() && source[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    if (!lineStart)
        out += "\r\n";
    out += ".\r\n";
    return out;
}

// Keywords of an EHLO reply's lines after the first, in upper case.
bool offers(const std::vector<String>& lines, const char* keyword, const char* mechanism = nullptr)
{
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> words = QByteArray::fromStdString(lines[i]).toUpper().simplified().split(' ');
        if (words.isEmpty() || words[0] != keyword)
            continue;
        if (!mechanism)
            return true;
        for (qsizetype w = 1; w < words.size(); ++w)
            if (words[w] == mechanism)
                return true;
    }
    return false;
}

} // namespace

class SMTPSocket::Session : public std::enable_shared_from_this<Session> {
public:
    enum State {
        Idle,
        Preparing, // messages being read and rendered, on the worker
        Connecting,
        Greeting,
        Helo,
        Ehlo,
        StartTls,
        Handshake,
        AuthPlain,
        AuthUser,
        AuthPass,
        AuthDone,
        Mail,
        Rcpt,
        Data,
        Body,
        Quitting,
        Done
    };

    Session(SMTPSocket* owner, int timeout)
        : m_owner(owner)
        , m_timeout(std::max(1, timeout))
    {
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_context,
                         [this] { guarded([this] { fail(kErrorTimeout); }); });
    }

    ~Session()
    {
        // what the worker still does is its own; only its end is waited for
        m_stop = true;
        if (m_worker.joinable())
            m_worker.join();
    }

    void detach()
    {
        m_stop = true;
        m_owner = nullptr;
        m_state = Done;
        m_deadline.stop();
        if (m_sock)
            m_sock->abort();
    }

    bool connected() const { return m_sock && m_sock->isConnected(); }
    bool busy() const { return m_state != Done; }

    // Starts from the event loop, so no event is raised inside SendMail.
    void start()
    {
        m_state = Connecting;
        QTimer::singleShot(0, &m_context, [this] { guarded([this] { connectNow(); }); });
    }

private:
    template <class F> void guarded(F&& f)
    {
        auto self = shared_from_this();
        f();
        // the owner let go inside an event: end the session once this delivery is over
        if (self.use_count() == 1)
            later([self] {});
    }

    void connectNow()
    {
        if (!m_owner || m_state != Connecting)
            return;
        if (m_owner->Port <= 0 || m_owner->Port > 65535)
            return fail(kErrorInvalidPort);
        if (m_owner->Address.empty())
            return fail(kErrorNameResolution);
        // a message that would go out with less than it was given is not begun
        for (const EmailMessagePtr& m : m_owner->Messages)
            if (m && !m->Complete())
                return fail(kErrorAttachment);
        const CreateNetTransport create = transportFactory();
        if (!create)
            return fail(kErrorNoTransport);
        NetTransport::Events events;
        events.readyRead = [this] { guarded([this] { readReplies(); }); };
        // our own upload moving on is no answer from the server: it only counts for the body
        events.bytesWritten = [this] {
            if (m_state != Body)
                return;
            arm();
            writeBody();
        };
        events.connected = [this] {
            guarded([this] {
                m_state = Greeting;
                arm();
            });
        };
        events.encrypted = [this] {
            guarded([this] {
                m_tls = true;
                send("EHLO " + heloName(), Ehlo);
            });
        };
        events.error = [this](NetTransport::Failure f) { guarded([this, f] { socketError(f); }); };
        m_sock.reset(create(extraCertificates(), std::move(events)));
        // every message is read and rendered before the connection is made
        prepare([this] {
            m_state = Connecting;
            arm();
            m_sock->connectToHost(m_owner->Address, static_cast<uint16_t>(m_owner->Port));
        });
    }

    // Messages to render, copied so the worker shares nothing with the window's thread but the
    // files opened for it, and what it made of them.
    struct Job {
        std::vector<EmailMessagePtr> originals;
        std::vector<EmailMessagePtr> copies;
        std::vector<QByteArray> wire; // the DATA payload of each; empty when it cannot be made
    };

    static void render(Job& job, const std::atomic<bool>& stop)
    {
        for (std::size_t i = 0; i < job.copies.size() && !stop; ++i) {
            EmailMessage& m = *job.copies[i];
            if (!m.ReadAttachments() || stop)
                continue;
            const String source = m.Source();
            if (!source.empty())
                job.wire[i] = dotStuffed(source);
        }
    }

    bool prepared(const EmailMessagePtr& m) const
    {
        return std::any_of(m_prepared.begin(), m_prepared.end(), [&](const auto& p) { return p.first == m; });
    }

    // Reads the files of every queued message not rendered yet and renders it, off the window's
    // thread, then goes on with `then` on the window's thread; or fails, when an attachment
    // cannot be sent whole (kErrorAttachment) or a message cannot be rendered.
    void prepare(std::function<void()> then)
    {
        auto job = std::make_shared<Job>();
        for (const EmailMessagePtr& m : m_owner->Messages) {
            if (!m || prepared(m))
                continue;
            auto copy = std::make_shared<EmailMessage>(*m);
            for (EmailAttachmentPtr& a : copy->Attachments)
                if (a)
                    a = std::make_shared<EmailAttachment>(*a);
            job->originals.push_back(m);
            job->copies.push_back(std::move(copy));
        }
        if (job->copies.empty())
            return then();
        // opened here, where the program's plug-ins are opened
        if (!EmailMessage::CanRender())
            return fail(kErrorNoMessage);
        job->wire.resize(job->copies.size());
        m_state = Preparing;
        m_deadline.stop();
        if (m_worker.joinable())
            m_worker.join();
        m_stop = false;
        auto finish = [this, job, then = std::move(then)] { guarded([&] { rendered(*job, then); }); };
        try {
            m_worker = std::thread([this, job, finish] {
                render(*job, m_stop);
                // dropped, unrun, if the session ends first: its destructor waits for this thread
                QMetaObject::invokeMethod(&m_context, finish, Qt::QueuedConnection);
            });
        } catch (const std::system_error&) {
            // no thread to be had: the window's thread does it
            render(*job, m_stop);
            QMetaObject::invokeMethod(&m_context, finish, Qt::QueuedConnection);
        }
    }

    void rendered(Job& job, const std::function<void()>& then)
    {
        if (!m_owner || m_state != Preparing)
            return;
        bool whole = true;
        for (std::size_t i = 0; i < job.originals.size(); ++i) {
            auto& into = job.originals[i]->Attachments;
            const auto& read = job.copies[i]->Attachments;
            // what was read, or why it could not be, is the message's own from now on
            for (std::size_t a = 0; a < into.size() && a < read.size(); ++a)
                if (into[a] && read[a])
                    *into[a] = std::move(*read[a]);
            whole = whole && job.originals[i]->Complete();
        }
        if (!whole)
            return fail(kErrorAttachment);
        for (std::size_t i = 0; i < job.originals.size(); ++i) {
            // one without a recipient cannot be rendered; the server refuses it before its body
            if (job.wire[i].isEmpty() && !job.originals[i]->envelopeRecipients().empty())
                return fail(kErrorNoMessage);
            m_prepared.emplace_back(job.originals[i], std::move(job.wire[i]));
        }
        then();
    }

    QByteArray takePrepared(const EmailMessagePtr& m)
    {
        const auto it = std::find_if(m_prepared.begin(), m_prepared.end(), [&](const auto& p) { return p.first == m; });
        if (it == m_prepared.end())
            return QByteArray();
        QByteArray out = std::move(it->second);
        m_prepared.erase(it);
        return out;
    }

    // As much of the body as keeps a piece queued on the connection.
    void writeBody()
    {
        while (m_bodyAt < m_body.size() && m_sock->bytesToWrite() < static_cast<std::size_t>(kBodyPiece)) {
            const qsizetype n = std::min(kBodyPiece, m_body.size() - m_bodyAt);
            m_sock->write(m_body.constData() + m_bodyAt, static_cast<std::size_t>(n));
            m_bodyAt += n;
        }
        if (m_bodyAt >= m_body.size()) {
            m_body = QByteArray();
            m_bodyAt = 0;
        }
    }

    // The deadline of the reply awaited, counted from its command (the greeting's from the
    // connection): bytes that trickle in do not extend it.
    void arm()
    {
        if (m_state != Done && m_state != Quitting)
            m_deadline.start(m_timeout * 1000);
    }

    void put(const QByteArray& bytes) { m_sock->write(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

    void send(const QByteArray& line, State next)
    {
        m_state = next;
        put(line + "\r\n");
        arm();
    }

    void socketError(NetTransport::Failure f)
    {
        if (m_state == Quitting || m_state == Done)
            return finishQuietly();
        switch (f) {
        case NetTransport::Failure::Refused:
            return fail(kErrorConnectionRefused);
        case NetTransport::Failure::HostNotFound:
            return fail(kErrorNameResolution);
        case NetTransport::Failure::Timeout:
            return fail(kErrorTimeout);
        case NetTransport::Failure::TLS:
            return fail(kErrorTLS);
        case NetTransport::Failure::Other:
            break;
        }
        fail(kErrorLostConnection);
    }

    // A reply line is three digits, then a blank or "-" (more lines follow) and the text, or the
    // three digits alone.
    static bool wellFormed(const QByteArray& line)
    {
        if (line.size() < 3)
            return false;
        for (int i = 0; i < 3; ++i)
            if (!std::isdigit(static_cast<unsigned char>(line[i])))
                return false;
        return line.size() == 3 || line[3] == ' ' || line[3] == '-';
    }

    void readReplies()
    {
        m_buffer += QByteArray::fromStdString(m_sock->readAll());
        for (;;) {
            if (!m_owner || m_state == Done)
                return;
            const qsizetype nl = m_buffer.indexOf('\n');
            if (nl < 0)
                break;
            QByteArray line = m_buffer.left(nl);
            m_buffer.remove(0, nl + 1);
            m_replyBytes += nl + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            if (!wellFormed(line))
                return unreadable();
            const int code = line.left(3).toInt();
            // a reply that says two things at once is no answer: "550-no" then "250 ok" is not a yes
            if (!m_lines.empty() && code != m_replyCode)
                return unreadable();
            m_replyCode = code;
            m_lines.push_back(line.size() > 4 ? line.mid(4).toStdString() : String());
            if (m_lines.size() > kMaxReplyLines || m_replyBytes > kMaxReplyBytes)
                return unreadable();
            if (line.size() > 3 && line[3] == '-')
                continue;
            std::vector<String> lines;
            lines.swap(m_lines);
            m_replyBytes = 0;
            reply(code, lines);
        }
        if (m_state != Done && m_replyBytes + m_buffer.size() > kMaxReplyBytes)
            unreadable();
    }

    // Once every message is through, whatever the server says to QUIT changes nothing.
    void unreadable()
    {
        if (m_state == Quitting)
            return finishQuietly();
        fail(kErrorProtocol);
    }

    static String joined(const std::vector<String>& lines)
    {
        String text;
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i ? "\r" : "") + lines[i];
        return text;
    }

    void reply(int code, const std::vector<String>& lines)
    {
        switch (m_state) {
        case Greeting:
            if (code != 220)
                return refuse(code, lines);
            if (m_owner->ConnectionEstablished) {
                m_owner->ConnectionEstablished();
                if (!m_owner)
                    return;
            }
            if (m_owner->Username.empty())
                return send("HELO " + heloName(), Helo);
            return send("EHLO " + heloName(), Ehlo);
        case Helo:
            return code == 250 ? nextMessage() : refuse(code, lines);
        case Ehlo:
            if (code != 250)
                return refuse(code, lines);
            if (!m_tls && offers(lines, "STARTTLS"))
                return send("STARTTLS", StartTls);
            return authenticate(lines);
        case StartTls:
            if (code != 220)
                return refuse(code, lines);
            m_state = Handshake;
            arm();
            m_sock->startClientEncryption();
            return;
        case AuthPlain:
        case AuthDone:
            return code == 235 ? nextMessage() : refuse(code, lines);
        case AuthUser:
            if (code != 334)
                return refuse(code, lines);
            return send(QByteArray::fromStdString(m_owner->Username).toBase64(), AuthPass);
        case AuthPass:
            if (code != 334)
                return refuse(code, lines);
            return send(QByteArray::fromStdString(m_owner->Password).toBase64(), AuthDone);
        case Mail:
            if (code != 250)
                return refuse(code, lines);
            m_rcpt = 0;
            return nextRecipient();
        case Rcpt:
            if (code != 250 && code != 251)
                return refuse(code, lines);
            ++m_rcpt;
            return nextRecipient();
        case Data: {
            if (code != 354)
                return refuse(code, lines);
            m_body = takePrepared(m_current);
            m_bodyAt = 0;
            if (m_body.isEmpty())
                return fail(kErrorNoMessage);
            m_state = Body;
            writeBody();
            arm();
            return;
        }
        case Body: {
            if (code != 250)
                return refuse(code, lines);
            EmailMessagePtr sent = m_current;
            dequeue(sent);
            m_current.reset();
            if (m_owner->MessageSent) {
                m_owner->MessageSent(sent);
                if (!m_owner)
                    return;
            }
            return nextMessage();
        }
        case Quitting:
            return finishQuietly();
        default:
            return fail(kErrorProtocol);
        }
    }

    void authenticate(const std::vector<String>& ehlo)
    {
        if (offers(ehlo, "AUTH", "PLAIN")) {
            const QByteArray token = QByteArray(1, '\0') + QByteArray::fromStdString(m_owner->Username) +
                QByteArray(1, '\0') + QByteArray::fromStdString(m_owner->Password);
            return send("AUTH PLAIN " + token.toBase64(), AuthPlain);
        }
        if (offers(ehlo, "AUTH", "LOGIN"))
            return send("AUTH LOGIN", AuthUser);
        // nothing we can use: the server says whether it takes the mail anyway
        nextMessage();
    }

    void nextMessage()
    {
        if (m_owner->Messages.empty()) {
            send("QUIT", Quitting);
            m_deadline.stop();
            if (m_owner->MailSent)
                m_owner->MailSent();
            return;
        }
        m_current = m_owner->Messages.front();
        // one queued while this session sent the others
        if (m_current && !prepared(m_current))
            return prepare([this] { nextMessage(); });
        m_recipients = m_current ? m_current->envelopeRecipients() : std::vector<String>();
        const String from = m_current ? EmailMessage::envelopeAddress(m_current->FromAddress) : String();
        send("MAIL FROM:<" + QByteArray::fromStdString(from) + ">", Mail);
    }

    void nextRecipient()
    {
        if (m_rcpt < m_recipients.size())
            return send("RCPT TO:<" + QByteArray::fromStdString(m_recipients[m_rcpt]) + ">", Rcpt);
        send("DATA", Data);
    }

    void dequeue(const EmailMessagePtr& m)
    {
        (void)takePrepared(m);
        auto& q = m_owner->Messages;
        auto it = std::find(q.begin(), q.end(), m);
        if (it != q.end())
            q.erase(it);
    }

    // The server said no: the message concerned leaves the queue and the session ends.
    void refuse(int code, const std::vector<String>& lines)
    {
        EmailMessagePtr refused = m_current;
        if (!refused && !m_owner->Messages.empty())
            refused = m_owner->Messages.front();
        if (refused)
            dequeue(refused);
        m_current.reset();
        m_state = Done;
        m_deadline.stop();
        put("QUIT\r\n");
        m_sock->disconnectFromHost();
        if (m_owner->ServerError)
            m_owner->ServerError(code, joined(lines), refused);
    }

    void fail(int32_t code)
    {
        if (!m_owner || m_state == Done)
            return;
        m_state = Done;
        m_deadline.stop();
        m_current.reset();
        if (m_sock)
            m_sock->abort();
        if (m_owner->Error)
            m_owner->Error(code);
    }

    void finishQuietly()
    {
        m_state = Done;
        m_deadline.stop();
        if (m_sock)
            m_sock->disconnectFromHost();
    }

    SMTPSocket* m_owner;
    int m_timeout;
    QObject m_context;
    QTimer m_deadline;
    std::unique_ptr<NetTransport> m_sock;
    QByteArray m_buffer;
    std::vector<String> m_lines; // of the reply under way
    int m_replyCode = 0;
    qsizetype m_replyBytes = 0;
    State m_state = Idle;
    bool m_tls = false;
    EmailMessagePtr m_current;
    std::vector<String> m_recipients;
    std::size_t m_rcpt = 0;
    // each queued message's DATA payload, once rendered
    std::vector<std::pair<EmailMessagePtr, QByteArray>> m_prepared;
    QByteArray m_body; // of the message being sent, and how much of it went to the connection
    qsizetype m_bodyAt = 0;
    std::thread m_worker;
    std::atomic<bool> m_stop = false;
};

SMTPSocket::SMTPSocket()
    : m_timeout(g_defaultTimeout)
{ }

SMTPSocket::~SMTPSocket() { Disconnect(); }

void SMTPSocket::setDefaultTimeout(int seconds) { g_defaultTimeout = seconds; }

void SMTPSocket::addTrustedCertificates(const String& pem) { extraCertificates().push_back(pem); }

void SMTPSocket::clearTrustedCertificates() { extraCertificates().clear(); }

void SMTPSocket::SendMail()
{
    // a running session takes up what was queued since it started
    if (m_session && m_session->busy())
        return;
    if (Messages.empty())
        return;
    Disconnect();
    m_session = std::make_shared<Session>(this, m_timeout);
    m_session->start();
}

void SMTPSocket::Disconnect()
{
    if (m_session) {
        m_session->detach();
        m_session.reset();
    }
}

bool SMTPSocket::IsConnected() const { return m_session && m_session->connected(); }

bool SMTPSocket::busy() const { return m_session && m_session->busy(); }

} // namespace fw
