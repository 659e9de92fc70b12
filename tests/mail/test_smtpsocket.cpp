#include "mail/SmtpServer.h"

#include "framework/Application.h"
#include "framework/EmailMessage.h"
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

#include <algorithm>
#include <memory>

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

} // namespace

// Without a user name the session greets with HELO and never authenticates; with one it
// greets with EHLO and logs in with the password.
TEST(SMTPSocket, GreetsWithHeloOrEhloAndAuthenticatesOnlyWithAUserName)
{
    struct Case {
        const char* name;
        std::string user;
        bool serverAuth;
        const char* greeting;
        bool authenticated;
    };
    for (const Case& c :
         {Case{"no user", "", false, "HELO", false}, Case{"user", "robot@example.org", true, "EHLO", true}}) {
        SCOPED_TRACE(c.name);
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
}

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

// A refusal gives the server's code and text, takes the message out of the queue, and no
// MailSent follows in that session.
TEST(SMTPSocket, RefusalsGiveTheServersCodeAndText)
{
    struct Case {
        const char* name;
        bool rcpt, data;
        int code;
        const char* text;
    };
    for (const Case& c : {Case{"at RCPT", true, false, 550, "No such mailbox here"},
                          Case{"at the end of DATA", false, true, 554, "Message refused by policy"}}) {
        SCOPED_TRACE(c.name);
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
}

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
