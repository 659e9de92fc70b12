#include "mail/SmtpServer.h"
#include "support/CaseName.h"

#include "framework/Application.h"
#include "framework/EmailMessage.h"
#include "framework/FolderItem.h"
#include "framework/MimeDocument.h"
#include "framework/NetTransport.h"
#include "framework/SMTPSocket.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// a TLS handshake on a loaded machine takes its time
constexpr int kSessionMs = 15000;

fw::EmailMessagePtr message(const std::string& to = "friend@example.org")
{
    auto m = std::make_shared<fw::EmailMessage>();
    m->FromAddress = "me@example.org";
    m->Subject = "Hello";
    m->BodyPlainText = "plain";
    m->BodyHTML = "<p>html</p>";
    m->Headers.AppendHeader("X-Mailer", "Vandrosil SMTP Demo");
    m->AddRecipient(to);
    return m;
}

// One socket and what it reported.
struct Client {
    fw::SMTPSocket socket;
    int mailSent = 0;
    int errors = 0;
    int32_t errorCode = 0;
    int serverErrors = 0;
    int32_t serverCode = 0;
    std::string serverText;
    fw::EmailMessagePtr refused;

    explicit Client(int port, const std::string& user = "", const std::string& password = "")
    {
        socket.Address = "127.0.0.1";
        socket.Port = port;
        socket.Username = user;
        socket.Password = password;
        socket.MailSent = [this] { ++mailSent; };
        socket.Error = [this](int32_t code) {
            ++errors;
            errorCode = code;
        };
        socket.ServerError = [this](int32_t code, const std::string& text, fw::EmailMessagePtr m) {
            ++serverErrors;
            serverCode = code;
            serverText = text;
            refused = m;
        };
    }
    bool done() const { return mailSent + errors + serverErrors > 0; }
    void send(fw::EmailMessagePtr m)
    {
        socket.Messages.push_back(m);
        socket.SendMail();
    }
};

// A server that says what a case scripts, for replies no real server gives: what it does on
// the connection and on each command (by its first word; "." is the message's end). A command
// without a script gets "250 ok" (DATA "354 go on").
class ScriptedServer {
public:
    using Script = std::function<void(QTcpSocket*)>;

    explicit ScriptedServer(std::map<std::string, Script> scripts)
        : m_scripts(std::move(scripts))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* client = m_server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] { read(client); });
            run("CONNECT", client, "220 scripted\r\n");
        });
    }

    static Script say(const QByteArray& bytes)
    {
        return [bytes](QTcpSocket* c) { c->write(bytes); };
    }
    // Writes one more piece of the text, over and over, every 50 ms.
    static Script trickle(const QByteArray& text, int piece)
    {
        return [text, piece](QTcpSocket* c) {
            auto* timer = new QTimer(c);
            auto at = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, c, [c, text, piece, at] {
                c->write(text.mid(*at, piece));
                *at = (*at + piece) % text.size();
            });
            timer->start(50);
        };
    }

    int port() const { return m_server.serverPort(); }
    const std::vector<std::string>& commands() const { return m_commands; }

private:
    void run(const std::string& word, QTcpSocket* c, const QByteArray& otherwise)
    {
        const auto it = m_scripts.find(word);
        if (it != m_scripts.end())
            it->second(c);
        else
            c->write(otherwise);
    }

    void read(QTcpSocket* c)
    {
        m_buffer += c->readAll();
        for (qsizetype nl; (nl = m_buffer.indexOf("\r\n")) >= 0;) {
            const QByteArray line = m_buffer.left(nl);
            m_buffer.remove(0, nl + 2);
            if (m_inData && line != ".")
                continue;
            m_inData = false;
            const std::string word = line.split(' ').first().toUpper().toStdString();
            m_commands.push_back(word);
            if (word == "DATA")
                m_inData = true;
            run(word, c, word == "DATA" ? "354 go on\r\n" : word == "QUIT" ? "221 bye\r\n" : "250 ok\r\n");
        }
    }

    QTcpServer m_server;
    std::map<std::string, Script> m_scripts;
    std::vector<std::string> m_commands;
    QByteArray m_buffer;
    bool m_inData = false;
};

} // namespace

namespace {

struct GreetingCase {
    const char* what;
    std::string user;
    bool serverAuth;
    const char* greeting;
    bool authenticated;
};

class SMTPGreeting : public testing::TestWithParam<GreetingCase> { };

} // namespace

// Without a user name the session greets with HELO and never authenticates; with one it
// greets with EHLO and logs in with the password.
TEST_P(SMTPGreeting, GreetsWithHeloOrEhloAndAuthenticatesOnlyWithAUserName)
{
    const GreetingCase& c = GetParam();
    SmtpServer::Options o;
    if (c.serverAuth) {
        o.user = c.user;
        o.password = "s3cret";
    }
    SmtpServer server(o);
    ASSERT_GT(server.port(), 0);
    Client client(server.port(), c.user, "s3cret");
    client.send(message());
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    EXPECT_EQ(client.mailSent, 1) << client.serverText << " " << client.errorCode;
    EXPECT_TRUE(client.socket.Messages.empty());
    ASSERT_EQ(server.messages().size(), 1u);
    const QJsonObject m = server.messages()[0];
    EXPECT_EQ(str(m["greeting"]), c.greeting);
    EXPECT_EQ(m["authenticated"].toBool(), c.authenticated);
    if (c.authenticated) {
        EXPECT_EQ(str(m["login"]), c.user);
    }
}

INSTANTIATE_TEST_SUITE_P(SMTPSocket, SMTPGreeting,
                         testing::Values(GreetingCase{"no user", "", false, "HELO", false},
                                         GreetingCase{"user", "robot@example.org", true, "EHLO", true}),
                         NameFromWhat());

TEST(SMTPSocket, WrongPasswordIsTheServersRefusal)
{
    SmtpServer server({false, "robot@example.org", "right", false, false});
    Client client(server.port(), "robot@example.org", "wrong");
    client.send(message());
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    EXPECT_EQ(client.serverErrors, 1);
    EXPECT_EQ(client.serverCode, 535);
    EXPECT_EQ(client.mailSent, 0);
    EXPECT_TRUE(server.messages().empty());
}

// The password goes only inside TLS when the server offers STARTTLS.
TEST(SMTPSocket, TakesStartTlsWhenOffered)
{
    SmtpServer server({true, "robot@example.org", "s3cret", false, false});
    ASSERT_GT(server.port(), 0);
    fw::SMTPSocket::addTrustedCertificates(server.certificatePEM());
    Client client(server.port(), "robot@example.org", "s3cret");
    client.send(message());
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    fw::SMTPSocket::clearTrustedCertificates();
    EXPECT_EQ(client.mailSent, 1) << client.serverText << " " << client.errorCode;
    ASSERT_EQ(server.messages().size(), 1u);
    EXPECT_TRUE(server.messages()[0]["tls"].toBool());
    EXPECT_TRUE(server.messages()[0]["authenticated"].toBool());
    for (const QJsonObject& e : server.events()) {
        if (e["command"].toString() == "AUTH") {
            EXPECT_TRUE(e["tls"].toBool());
        }
    }
}

// An untrusted certificate ends the session; nothing falls back to clear text.
TEST(SMTPSocket, UntrustedCertificateIsAnErrorNotAClearTextFallBack)
{
    SmtpServer server({true, "robot@example.org", "s3cret", false, false});
    Client client(server.port(), "robot@example.org", "s3cret");
    client.send(message());
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    EXPECT_EQ(client.errors, 1);
    EXPECT_EQ(client.errorCode, fw::SMTPSocket::kErrorTLS);
    for (const QJsonObject& e : server.events()) {
        EXPECT_NE(e["command"].toString(), "AUTH");
    }
    EXPECT_FALSE(client.socket.Messages.empty()) << "a message that did not go stays queued";
}

namespace {

struct RefusalCase {
    const char* what;
    bool rcpt, data;
    int code;
    const char* text;
};

class SMTPRefusal : public testing::TestWithParam<RefusalCase> { };

} // namespace

// A refusal gives the server's code and text, takes the message out of the queue, and no
// MailSent follows in that session.
TEST_P(SMTPRefusal, RefusalsGiveTheServersCodeAndText)
{
    const RefusalCase& c = GetParam();
    SmtpServer server({false, "", "", c.rcpt, c.data});
    Client client(server.port());
    auto m = message();
    client.send(m);
    client.send(message("second@example.org"));
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    EXPECT_EQ(client.serverErrors, 1);
    EXPECT_EQ(client.serverCode, c.code);
    EXPECT_NE(client.serverText.find(c.text), std::string::npos) << client.serverText;
    EXPECT_EQ(client.refused, m);
    ASSERT_TRUE(harness::pumpUntil([&] { return !client.socket.busy(); }, kSessionMs));
    EXPECT_EQ(client.mailSent, 0);
    ASSERT_EQ(client.socket.Messages.size(), 1u) << "the refused message left the queue, the next stays";
    EXPECT_TRUE(server.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(SMTPSocket, SMTPRefusal,
                         testing::Values(RefusalCase{"at RCPT", true, false, 550, "No such mailbox here"},
                                         RefusalCase{"at the end of DATA", false, true, 554,
                                                     "Message refused by policy"}),
                         NameFromWhat());

TEST(SMTPSocket, ClosedPortAndStalledServerGiveError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int closedPort = closed.serverPort();
    closed.close();
    {
        Client client(closedPort);
        client.send(message());
        EXPECT_FALSE(client.done()) << "no event inside SendMail";
        ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
        EXPECT_EQ(client.errors, 1);
        EXPECT_EQ(client.errorCode, fw::SMTPSocket::kErrorConnectionRefused);
        EXPECT_EQ(client.socket.Messages.size(), 1u);
    }
    // accepts and never says a word
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.push_back(silent.nextPendingConnection()); });
    Client client(silent.serverPort());
    client.socket.setTimeout(1);
    client.send(message());
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    EXPECT_EQ(client.errors, 1);
    EXPECT_EQ(client.errorCode, fw::SMTPSocket::kErrorTimeout);
    EXPECT_EQ(held.size(), 1u);
}

TEST(SMTPSocket, DestroyingTheSocketInsideItsEventIsSafe)
{
    SmtpServer server;
    auto socket = std::make_unique<fw::SMTPSocket>();
    socket->Address = "127.0.0.1";
    socket->Port = server.port();
    bool sent = false;
    socket->MailSent = [&] {
        sent = true;
        socket.reset();
    };
    socket->Messages.push_back(message());
    socket->SendMail();
    ASSERT_TRUE(harness::pumpUntil([&] { return sent; }, kSessionMs));
    harness::pumpFor(100); // the gone socket's late events must find nothing to reach
    EXPECT_EQ(server.messages().size(), 1u);
}

// What the message carries arrives as composed: one X-Mailer, an encoded subject, bodies whose
// lines begin with "." or are only ".", and the attachment's bytes and name.
TEST(SMTPSocket, MessageArrivesAsComposed)
{
    SmtpServer server;
    auto m = message();
    m->Subject = "Fiche Technique Lunavelt - Éditeur  2.0";
    m->BodyPlainText = std::string("first\r.\r..two dots\r.style3 {\rlast");
    m->BodyHTML = "<style>\r.style3 {\r  font-size: 12px;\r}\r</style>\r.\r<p>été</p>";
    m->AddCCRecipient("Copy Person <copy@example.org>");
    auto a = std::make_shared<fw::EmailAttachment>();
    a->Name = "données.bin";
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    a->setData(bytes);
    m->Attachments.push_back(a);
    Client client(server.port());
    client.send(m);
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    ASSERT_EQ(client.mailSent, 1) << client.serverText;
    ASSERT_EQ(server.messages().size(), 1u);
    const QJsonObject r = server.messages()[0];
    EXPECT_EQ(str(r["subject"]), m->Subject);
    EXPECT_EQ(str(r["from"]), "me@example.org");
    EXPECT_EQ(str(r["to"]), "friend@example.org");
    EXPECT_EQ(str(r["cc"]), "Copy Person <copy@example.org>");
    EXPECT_EQ(str(r["mail_from"]), "me@example.org");
    EXPECT_EQ(r["rcpt_tos"].toArray().size(), 2);
    const std::vector<std::string> names = headerNames(r);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Subject"), 1);
    ASSERT_EQ(r["x_mailer"].toArray().size(), 1);
    EXPECT_EQ(str(r["x_mailer"].toArray()[0]), "Vandrosil SMTP Demo");
    EXPECT_EQ(str(r["plain"]), "first\n.\n..two dots\n.style3 {\nlast");
    EXPECT_NE(str(r["html"]).find("\n.style3 {\n  font-size: 12px;\n}\n</style>\n.\n<p>été</p>"), std::string::npos)
        << str(r["html"]);
    ASSERT_EQ(r["attachments"].toArray().size(), 1);
    const QJsonObject att = r["attachments"].toArray()[0].toObject();
    EXPECT_EQ(str(att["filename"]), "données.bin");
    EXPECT_EQ(QByteArray::fromBase64(att["data"].toString().toLatin1()).toStdString(), bytes);
    // the wire carries CRLF only
    EXPECT_EQ(str(r["raw"]).find("\n"), str(r["raw"]).find("\r\n") + 1);
}

// A file that changes after it was opened, before or while it is read: the moment it grows
// differs from one try to the next, so that some land in between. What is read is the file
// as it was opened, whole, or nothing.
TEST(EmailAttachment, FileChangedWhileReadIsNeverLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + "/growing.log").toStdString();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const fw::FolderItem item(path);
    for (int attempt = 0; attempt < 300; ++attempt) {
        ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);
        std::atomic<bool> loading = false;
        std::thread grower([&] {
            while (!loading) { }
            for (int spin = 0; spin < attempt % 200 * 20; ++spin)
                asm volatile("");
            (void)!::ftruncate(fd, off_t{100} << 20);
        });
        fw::EmailAttachment a;
        loading = true;
        a.LoadFromFile(&item);
        const bool read = a.ReadFile();
        grower.join();
        EXPECT_EQ(read, a.Complete());
        if (read) {
            ASSERT_EQ(a.Data().size(), std::size_t{1} << 20) << "attempt " << attempt;
        } else {
            EXPECT_TRUE(a.problem() == fw::EmailAttachment::Problem::TooLarge ||
                        a.problem() == fw::EmailAttachment::Problem::Changed)
                << "attempt " << attempt;
            EXPECT_TRUE(a.Data().empty());
        }
        EXPECT_EQ(a.Name, "growing.log");
    }
    ::close(fd);
}

// What a message carries at most: a file of exactly that size may be attached, one byte more
// may not, and neither is read to tell.
TEST(EmailAttachment, TheBoundIsTheFilesSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const off_t size : {off_t{fw::EmailAttachment::kMaxBytes}, off_t{fw::EmailAttachment::kMaxBytes} + 1}) {
        const std::string path = (dir.path() + "/sparse").toStdString();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        const fw::FolderItem item(path);
        const auto expected = size > fw::EmailAttachment::kMaxBytes ? fw::EmailAttachment::Problem::TooLarge
                                                                    : fw::EmailAttachment::Problem::None;
        EXPECT_EQ(fw::EmailAttachment::check(item), expected) << size;
        fw::EmailAttachment a;
        a.LoadFromFile(&item);
        EXPECT_EQ(a.problem(), expected) << size;
        EXPECT_EQ(a.Pending(), expected == fw::EmailAttachment::Problem::None) << "opened, not read yet";
    }
}

// CR, LF and other control characters in any field never make a header or a command.
TEST(SMTPSocket, NoFieldAddsAHeaderOrARecipient)
{
    const std::string inject = "\r\nBcc: victim@example.org\r\nX-Injected: yes\nRCPT TO: victim2@example.org\r";
    struct Case {
        const char* field;
        std::function<void(fw::EmailMessage&)> set;
        std::size_t recipients = 1;
    };
    const std::vector<Case> cases = {
        {"subject", [&](fw::EmailMessage& m) { m.Subject = "Hi" + inject; }},
        {"from", [&](fw::EmailMessage& m) { m.FromAddress = "me@example.org" + inject; }},
        {"to", [&](fw::EmailMessage& m) { m.AddRecipient("friend@example.org" + inject); }},
        {"cc", [&](fw::EmailMessage& m) { m.AddCCRecipient("copy@example.org" + inject); }, 2},
        {"header value", [&](fw::EmailMessage& m) { m.Headers.AppendHeader("X-Note", "n" + inject); }},
        {"header name", [&](fw::EmailMessage& m) { m.Headers.AppendHeader("X-Note\r\nX-Injected", "yes"); }},
        {"attachment name",
         [&](fw::EmailMessage& m) {
             auto a = std::make_shared<fw::EmailAttachment>();
             a->Name = "f.txt" + inject;
             a->setData("x");
             m.Attachments.push_back(a);
         }},
    };
    SmtpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto m = message();
        c.set(*m);
        const std::size_t before = server.recipientsTried().size();
        Client client(server.port());
        client.send(m);
        ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
        // a mangled address may be refused by the server: that is fine, an extra recipient is not
        const std::vector<std::string> tried = server.recipientsTried();
        EXPECT_LE(tried.size() - before, c.recipients);
        for (std::size_t i = before; i < tried.size(); ++i)
            EXPECT_TRUE(tried[i] != "victim@example.org" && tried[i] != "victim2@example.org") << tried[i];
        if (client.mailSent == 1) {
            const QJsonObject r = server.messages().back();
            for (const std::string& name : headerNames(r)) {
                EXPECT_NE(name, "Bcc");
                EXPECT_NE(name, "X-Injected");
            }
            for (const QJsonValue& to : r["rcpt_tos"].toArray())
                EXPECT_EQ(to.toString().indexOf("victim"), -1);
        }
    }
}

// A message the MIME library will not build (it takes none without a recipient) is rendered on
// the socket's own thread before the connection: it is the server's to refuse, as it always
// was, never an exception that ends the program.
TEST(SMTPSocket, AMessageWithoutRecipientIsRefusedNotACrash)
{
    struct Case {
        const char* what;
        std::function<void(fw::EmailMessage&)> set;
        int32_t serverCode; // 0: sent
    };
    const std::vector<Case> cases = {
        {"no recipient", [](fw::EmailMessage&) {}, 503},
        {"blank recipient", [](fw::EmailMessage& m) { m.AddRecipient(" "); }, 503},
        {"copy only", [](fw::EmailMessage& m) { m.AddCCRecipient("copy@example.org"); }, 0},
    };
    SmtpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = std::make_shared<fw::EmailMessage>();
        m->FromAddress = "me@example.org";
        m->Subject = "Hello";
        m->BodyPlainText = "plain";
        c.set(*m);
        const std::size_t before = server.messages().size();
        Client client(server.port());
        client.send(m);
        ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
        EXPECT_EQ(client.errors, 0) << client.errorCode;
        EXPECT_EQ(client.serverCode, c.serverCode) << client.serverText;
        EXPECT_EQ(client.mailSent, c.serverCode == 0 ? 1 : 0);
        EXPECT_EQ(server.messages().size() - before, static_cast<std::size_t>(client.mailSent));
    }
}

// Without its MIME plug-in no message can be rendered: the socket says so and the server
// receives nothing, rather than an empty message.
TEST(SMTPSocket, AMessageThatCannotBeRenderedIsAnErrorNotAnEmptyMail)
{
    if (harness::plugInLoaded(fw::kMimePlugInFile))
        GTEST_SKIP() << "an earlier case of this process loaded the MIME plug-in";
    // the plug-ins less the MIME one
    QTemporaryDir plugIns;
    ASSERT_TRUE(plugIns.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(LUNAVELT_BUILD_PLUGINS "/") + fw::kNetPlugInFile,
                            plugIns.filePath(fw::kNetPlugInFile)));
    fw::Application::setPlugInsFolderOverride(plugIns.path().toStdString());
    SmtpServer server(SmtpServer::Options{});
    Client client(server.port());
    client.send(message());
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    EXPECT_EQ(client.errors, 1);
    EXPECT_EQ(client.errorCode, fw::SMTPSocket::kErrorNoMessage);
    EXPECT_EQ(client.mailSent, 0);
    EXPECT_TRUE(server.messages().empty());
}

// Without its network plug-in no connection can start: an Error from the event loop, as for
// any connection that fails, and the message stays queued.
TEST(SMTPSocket, WithoutTheNetworkPlugInTheConnectionFails)
{
    if (harness::plugInLoaded(fw::kNetPlugInFile))
        GTEST_SKIP() << "an earlier case of this process loaded the network plug-in";
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    fw::Application::setPlugInsFolderOverride(empty.path().toStdString());
    SmtpServer server(SmtpServer::Options{});
    Client client(server.port());
    client.send(message());
    EXPECT_FALSE(client.done()) << "no event inside SendMail";
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    EXPECT_EQ(client.errors, 1);
    EXPECT_EQ(client.errorCode, fw::SMTPSocket::kErrorNoTransport);
    EXPECT_EQ(client.socket.Messages.size(), 1u);
    EXPECT_FALSE(client.socket.busy());
    EXPECT_TRUE(server.messages().empty());
}

// Every line of a reply carries one code, followed by a blank or "-"; a reply that contradicts
// itself or breaks that form is no answer, whatever its last line says.
struct ReplyCase {
    const char* name;
    std::map<std::string, ScriptedServer::Script> scripts;
    bool sent; // a well-formed reply goes on
    const char* lastCommand; // the last command the client sent
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class SMTPReplies : public testing::TestWithParam<ReplyCase> { };

TEST_P(SMTPReplies, ContradictingOrMalformedRepliesAreErrors)
{
    const ReplyCase& c = GetParam();
    ScriptedServer server(c.scripts);
    ASSERT_GT(server.port(), 0);
    Client client(server.port());
    client.send(message());
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    if (c.sent) {
        EXPECT_EQ(client.mailSent, 1) << client.errorCode;
        EXPECT_TRUE(client.socket.Messages.empty());
        // what follows QUIT never turns a sent mail into a failure
        ASSERT_TRUE(harness::pumpUntil([&] { return !client.socket.busy(); }, kSessionMs));
        EXPECT_EQ(client.errors, 0);
    } else {
        EXPECT_EQ(client.mailSent, 0);
        EXPECT_EQ(client.serverErrors, 0);
        EXPECT_EQ(client.errors, 1);
        EXPECT_EQ(client.errorCode, fw::SMTPSocket::kErrorProtocol);
        EXPECT_EQ(client.socket.Messages.size(), 1u) << "a message not known to be taken stays queued";
        // nothing more is said to a server that cannot be understood
        EXPECT_EQ(server.commands().empty() ? std::string() : server.commands().back(), c.lastCommand);
    }
}

using S = ScriptedServer;
INSTANTIATE_TEST_SUITE_P(
    SMTPSocket, SMTPReplies,
    testing::Values(
        ReplyCase{"greeting_of_four_digits", {{"CONNECT", S::say("2200 hello\r\n")}}, false, ""},
        ReplyCase{"greeting_220_then_554", {{"CONNECT", S::say("220-welcome\r\n554 go away\r\n")}}, false, ""},
        ReplyCase{"no_blank_after_the_code", {{"HELO", S::say("250ok\r\n")}}, false, "HELO"},
        ReplyCase{"recipient_550_then_250", {{"RCPT", S::say("550-no such user\r\n250 ok\r\n")}}, false, "RCPT"},
        ReplyCase{"message_end_554_then_250", {{".", S::say("554-rejected\r\n250 queued\r\n")}}, false, "."},
        ReplyCase{"multi_line_and_bare_codes_are_fine",
                  {{"CONNECT", S::say("220-first\r\n220-\r\n220\r\n")}, {"HELO", S::say("250-a\r\n250 b\r\n")}},
                  true,
                  ""},
        ReplyCase{"quit_answered_badly", {{"QUIT", S::say("221-bye\r\n250 what\r\n")}}, true, ""}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// A reply that never ends, or that comes a little at a time, ends the session: memory stays
// bounded and the reply's deadline counts from its command, however often bytes arrive.
struct EndlessCase {
    const char* name;
    std::map<std::string, ScriptedServer::Script> scripts;
    int32_t code;
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class SMTPEndlessReplies : public testing::TestWithParam<EndlessCase> { };

TEST_P(SMTPEndlessReplies, EndInError)
{
    const EndlessCase& c = GetParam();
    ScriptedServer server(c.scripts);
    Client client(server.port());
    client.socket.setTimeout(c.code == fw::SMTPSocket::kErrorTimeout ? 1 : 30);
    client.send(message());
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    EXPECT_EQ(client.errors, 1);
    EXPECT_EQ(client.errorCode, c.code);
    EXPECT_EQ(client.mailSent, 0);
    EXPECT_FALSE(client.socket.busy());
}

namespace {

// "220-" lines as fast as the client takes them, up to 16 MiB.
ScriptedServer::Script endlessLines()
{
    return [](QTcpSocket* c) {
        auto written = std::make_shared<qint64>(0);
        auto more = [c, written] {
            const QByteArray lines = QByteArray("220-and more\r\n").repeated(4096);
            while (c->state() == QAbstractSocket::ConnectedState && c->bytesToWrite() < (1 << 20) &&
                   *written < (qint64(16) << 20))
                *written += c->write(lines);
        };
        QObject::connect(c, &QTcpSocket::bytesWritten, c, more);
        more();
    };
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    SMTPSocket, SMTPEndlessReplies,
    testing::Values(
        EndlessCase{"endless_greeting", {{"CONNECT", endlessLines()}}, fw::SMTPSocket::kErrorProtocol},
        EndlessCase{
            "one_long_line", {{"CONNECT", S::say("220 " + QByteArray(70000, 'x'))}}, fw::SMTPSocket::kErrorProtocol},
        EndlessCase{
            "greeting_a_byte_at_a_time", {{"CONNECT", S::trickle("220-slow\r\n", 1)}}, fw::SMTPSocket::kErrorTimeout},
        EndlessCase{
            "greeting_a_line_at_a_time", {{"CONNECT", S::trickle("220-slow\r\n", 10)}}, fw::SMTPSocket::kErrorTimeout},
        EndlessCase{
            "message_end_a_line_at_a_time", {{".", S::trickle("250-slow\r\n", 10)}}, fw::SMTPSocket::kErrorTimeout}),
    [](const testing::TestParamInfo<EndlessCase>& info) { return std::string(info.param.name); });

// Every message carries its own identifier, on the sender's domain; the machine's name stands
// in for a sender without one.
TEST(SMTPSocket, EveryMessageCarriesItsOwnMessageId)
{
    SmtpServer server;
    Client client(server.port());
    auto withoutDomain = message();
    withoutDomain->FromAddress = "";
    client.socket.Messages = {message(), message(), withoutDomain};
    client.socket.SendMail();
    ASSERT_TRUE(harness::pumpUntil([&] { return client.done(); }, kSessionMs));
    ASSERT_EQ(client.mailSent, 1) << client.serverText << " " << client.errorCode;
    const std::vector<QJsonObject> received = server.messages();
    ASSERT_EQ(received.size(), 3u);
    std::vector<std::string> ids;
    for (const QJsonObject& r : received) {
        std::vector<std::string> found;
        for (const QJsonValue& h : r["headers"].toArray())
            if (h.toArray()[0].toString().compare("Message-ID", Qt::CaseInsensitive) == 0)
                found.push_back(h.toArray()[1].toString().toStdString());
        ASSERT_EQ(found.size(), 1u);
        ids.push_back(found[0]);
    }
    for (int i : {0, 1}) {
        EXPECT_EQ(ids[i].front(), '<');
        EXPECT_EQ(ids[i].substr(ids[i].size() - 13), "@example.org>") << ids[i];
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[2].find('@'), std::string::npos) << ids[2];
    EXPECT_EQ(ids[2].back(), '>');
}
