#include "mail/SmtpServer.h"
#include "support/CaseName.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"
#include "support/WithoutFileOverride.h"

#include "catalogue/Mainwin.h"
#include "components/Design.h"
#include "framework/Application.h"
#include "framework/Lifetimes.h"
#include "framework/System.h"
#include "framework/Timer.h"
#include "mail/MailForm.h"
#include "mail/MailSettingsBlock.h"
#include "mail/Signalermiseajour.h"
#include "mail/TechnicalSheet.h"
#include "mail/envoisficheemail.h"
#include "mail/sendDemoWindow.h"
#include "mail/signalerprobleme.h"
#include "shell/Pictures.h"
#include "shell/ServerSettings.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QJsonArray>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the window's shown labels read, zero-width wrap points taken out.
std::vector<std::string> shownLabels(fw::Window* w)
{
    std::vector<std::string> out;
    for (fw::Control* c : w->controls()) {
        const auto* label = dynamic_cast<fw::StaticText*>(c);
        if (!label || !label->isShown())
            continue;
        std::string text = label->Text();
        for (std::size_t at; (at = text.find("\u200B")) != std::string::npos;)
            text.erase(at, 3);
        out.push_back(text);
    }
    return out;
}

template <class T> T* live() { return static_cast<T*>(fw::Window::liveInstance(typeid(T))); }

// Drags and drops as Qt delivers them to a window's widgets.
void dragInto(fw::Window* w, QMimeData& mime)
{
    QDragEnterEvent enter(QPoint(120, 120), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->contentWidget(), &enter);
    QDragMoveEvent move(QPoint(130, 130), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->contentWidget(), &move);
}

void dropOn(fw::Window* w, QMimeData& mime)
{
    dragInto(w, mime);
    QDropEvent drop(QPointF(130, 130), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->contentWidget(), &drop);
}

void dropFiles(fw::Window* w, const std::vector<std::string>& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(p));
    mime.setUrls(urls);
    dropOn(w, mime);
}

class MailForms : public ProgramFixture {
protected:
    void start(const std::string& language, const SmtpOptions& options = SmtpOptions())
    {
        m_server = std::make_unique<SmtpServer>(options);
        ASSERT_GT(m_server->port(), 0);
        setenv("LUNAVELT_MAIL_HOST", "127.0.0.1", 1);
        setenv("LUNAVELT_MAIL_PORT", std::to_string(m_server->port()).c_str(), 1);
        setenv("LUNAVELT_MAIL_PASSWORD", "test-pass-1", 1);
        ServerSettings::reload();
        writeSettings({.launchCheck = "noupdate", .language = language});
        startProgram();
        // the start-up checks' messages are not these tests' business
        stopStartupChecks();
        m_messages.clear();
        // the 5-second delays of the report windows, a hundred times faster
        fw::Timer::setTimeScale(0.01);
    }
    void TearDown() override
    {
        ProgramFixture::TearDown();
        m_server.reset();
        for (const char* v : {"LUNAVELT_MAIL_HOST", "LUNAVELT_MAIL_PORT", "LUNAVELT_MAIL_PASSWORD"})
            unsetenv(v);
        ServerSettings::reload();
    }

    void showRecord(const std::string& name, const std::string& version, const std::string& description)
    {
        class Mainwin* m = Mainwin();
        m->NameText->setText(name);
        m->VersionText->setText(version);
        m->FrDescText->setText(description);
        m->OSText->setText("Mac OS X 10.4");
        m->BinarText->setText("Universal");
        m->test->setText("2 Mo");
        m->MarkText->setText("4/5");
        m->CatText2->setText("Utilitaires");
        m->WebLinkText = "http://dev.example.org/?a=1&b=2";
    }

    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::string path = (m_root.path() + "/").toStdString() + name;
        writeFile(path, bytes);
        return path;
    }

    bool waitMessages(std::size_t n)
    {
        return pumpUntil([&] { return m_server->messages().size() >= n; }, 15000);
    }

    std::unique_ptr<SmtpServer> m_server;
};

// The domain of the one Message-ID a received message carries; empty when it has none or more.
std::string messageIdDomain(const QJsonObject& r)
{
    std::vector<std::string> ids;
    for (const QJsonValue& h : r["headers"].toArray())
        if (h.toArray()[0].toString().compare("Message-ID", Qt::CaseInsensitive) == 0)
            ids.push_back(h.toArray()[1].toString().toStdString());
    if (ids.size() != 1 || ids[0].size() < 5 || ids[0].front() != '<' || ids[0].back() != '>')
        return std::string();
    const auto at = ids[0].rfind('@');
    return at == std::string::npos ? std::string() : ids[0].substr(at + 1, ids[0].size() - at - 2);
}

// A megabyte of text as a pasted log: lines of words.
QString megabyte()
{
    QString text;
    for (int line = 0; text.size() < 1024 * 1024; ++line)
        text += QStringLiteral("line %1: the same words again and again until the line ends\n").arg(line);
    return text;
}

// Pastes the clipboard into the field as the keyboard does.
void pasteInto(fw::EditField& field, const QString& text)
{
    QApplication::clipboard()->setText(text);
    field.widget()->setFocus();
    QTest::keyClick(field.widget(), Qt::Key_V, Qt::ControlModifier);
}

// The text a mail reader shows of an HTML part.
std::string rendered(const std::string& html)
{
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(html));
    return doc.toPlainText().toStdString();
}

} // namespace

// Entries are separated by commas, CR, CRLF and a bare LF alike; blanks around an entry go,
// blanks inside stay; empty entries name nobody.
TEST(MailAddresses, SplittingAndRecipients)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> recipients;
    };
    const std::vector<Case> cases = {
        {"comma", "alpha, beta", {"alpha", "beta"}},
        {"CRLF is one break", "alpha\r\nbeta", {"alpha", "beta"}},
        {"comma at a line's end", "alpha,\rbeta", {"alpha", "beta"}},
        {"bare LF separates", "alpha\nbeta", {"alpha", "beta"}},
        {"blanks inside stay", "  Jo Smith <jo@x.org> ,\tbeta ", {"Jo Smith <jo@x.org>", "beta"}},
        {"empty", "", {}},
        {"only separators", " , \r\n ,", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw::EmailMessage m;
        for (const std::string& e : splitAddressEntries(c.text))
            m.AddRecipient(e);
        EXPECT_EQ(m.Recipients(), c.recipients);
    }
}

// The record sheet: opened from the Share menu, the subject and the sheet composed from the
// record on show, a dropped file attached, thanked once the server took it.
TEST_F(MailForms, RecordSheetMailReachesTheServer)
{
    start("English");
    showRecord("Zed & <Co>", "2.0", "Édite du texte <b>fort</b>");
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->subjectFld->Text(), "Lunavelt's technical sheet - Zed & <Co>  2.0");
    EXPECT_EQ(w->StaticText4->Text(), "Subject :");
    EXPECT_TRUE(w->fromAddressFld->isShown());
    EXPECT_FALSE(w->serverFld->isShown());
    const std::string attached = file("notes.txt", "line one\nline two\n");
    dropFiles(w, {file("first.txt", "first"), attached});
    EXPECT_EQ(w->fileFld->Text(), (m_root.path() + "/first.txt").toStdString()) << "the drop's first file";
    dropFiles(w, {attached});
    EXPECT_EQ(w->fileFld->Text(), attached);
    w->fromAddressFld->setText("me@example.org");
    w->toAddressFld->setText("one@example.org,\rtwo@example.org");
    w->PushButton1->Push();
    EXPECT_EQ(w->PagePanel1->Value(), 1);
    ASSERT_TRUE(waitMessages(1));
    ASSERT_TRUE(pumpUntil([&] { return w->PagePanel1->Value() == 2; }));
    EXPECT_TRUE(m_messages.empty());

    const QJsonObject r = m_server->messages()[0];
    EXPECT_EQ(str(r["greeting"]), "HELO");
    EXPECT_EQ(str(r["from"]), "me@example.org");
    EXPECT_EQ(messageIdDomain(r), "example.org");
    EXPECT_EQ(str(r["to"]), "one@example.org, two@example.org");
    EXPECT_EQ(str(r["subject"]), "Lunavelt's technical sheet - Zed & <Co>  2.0");
    EXPECT_EQ(r["x_mailer"].toArray().size(), 1);
    EXPECT_EQ(str(r["plain"]), "");
    const std::string html = str(r["html"]);
    EXPECT_EQ(html.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\n", 0), 0u);
    EXPECT_NE(html.find("\n.style3 {\n  font-family: \"Lucida Grande\";\n"), std::string::npos);
    EXPECT_NE(html.find("\n.style6 {font-size: 12px;"), std::string::npos);
    EXPECT_NE(html.find("<strong>Description for Zed &amp; &lt;Co&gt; : </strong>"), std::string::npos);
    EXPECT_NE(html.find("&#201;dite du texte &lt;b&gt;fort&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(html.find("http://dev.example.org/?a=1&amp;b=2"), std::string::npos);
    EXPECT_EQ(html.find("<b>fort"), std::string::npos);
    EXPECT_EQ(html.substr(html.size() - 7), "</html>");
    ASSERT_EQ(r["attachments"].toArray().size(), 1);
    const QJsonObject att = r["attachments"].toArray()[0].toObject();
    EXPECT_EQ(str(att["filename"]), "notes.txt");
    EXPECT_EQ(QByteArray::fromBase64(att["data"].toString().toLatin1()).toStdString(), "line one\nline two\n");
}

// A refusal or a failed connection is never shown as success: the user is told in the
// window's language and gets the form back with everything typed.
TEST_F(MailForms, RecordSheetFailuresKeepTheForm)
{
    start("French", SmtpOptions{false, "", "", true, false});
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->subjectFld->Text().rfind("Fiche Technique Lunavelt - ", 0), 0u);
    w->fromAddressFld->setText("me@example.org");
    w->toAddressFld->setText("nobody@example.org");
    w->PushButton1->Push();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_EQ(m_messages[0], "Error: 5.1.1 No such mailbox here");
    EXPECT_EQ(w->PagePanel1->Value(), 0);
    EXPECT_EQ(w->toAddressFld->Text(), "nobody@example.org");

    // the server gone: the window stays, the user is told
    m_server.reset();
    m_messages.clear();
    w->PushButton1->Push();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_NE(m_messages[0].find("n'a pas été envoyé"), std::string::npos) << m_messages[0];
    EXPECT_EQ(live<class envoisficheemail>(), w);
    EXPECT_EQ(w->PagePanel1->Value(), 0);
}

// The refusal's box reads the same in both languages and comes over the sending page; the
// form returns once it is dismissed.
class MailFormsRefusal : public MailForms, public testing::WithParamInterface<const char*> { };

TEST_P(MailFormsRefusal, ShowsTheServersWordsBeforeTheForm)
{
    start(GetParam(), SmtpOptions{false, "", "", true, false});
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    ASSERT_TRUE(w);
    w->fromAddressFld->setText("me@example.org");
    w->toAddressFld->setText("nobody@example.org");
    std::vector<int> pageUnderBox;
    fw::setMsgBoxHook([&](const fw::String& m) {
        m_messages.push_back(m);
        pageUnderBox.push_back(w->PagePanel1->Value());
    });
    w->PushButton1->Push();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_EQ(m_messages, std::vector<std::string>{"Error: 5.1.1 No such mailbox here"});
    EXPECT_EQ(pageUnderBox, std::vector<int>{1});
    EXPECT_EQ(w->PagePanel1->Value(), 0);
}

INSTANTIATE_TEST_SUITE_P(MailForms, MailFormsRefusal, testing::Values("French", "English"));

// Closing the window while it sends neither crashes nor loses the message.
TEST_F(MailForms, ClosingWhileSendingStillDelivers)
{
    start("French");
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    ASSERT_TRUE(w);
    w->fromAddressFld->setText("me@example.org");
    w->toAddressFld->setText("you@example.org");
    w->PushButton1->Push();
    w->Close();
    EXPECT_TRUE(pumpUntil([] { return !live<class envoisficheemail>(); }));
    ASSERT_TRUE(waitMessages(1));
    EXPECT_EQ(str(m_server->messages()[0]["to"]), "you@example.org");
    EXPECT_TRUE(m_messages.empty());
}

namespace {

// A server that takes the connection and never says a word: the send waits on it.
struct SilentServer {
    SilentServer()
    {
        listening = server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* c = server.nextPendingConnection())
                held.push_back(c);
        });
    }
    bool connectedTo() const { return !held.empty(); }
    bool dropped() const { return !held.empty() && held[0]->state() == QAbstractSocket::UnconnectedState; }
    QTcpServer server;
    std::vector<QTcpSocket*> held; // owned by the server
    bool listening = false;
};

// The record sheet sent to the silent server, and its window closed while the send waits.
void closeWhileWaiting(SilentServer& silent)
{
    setenv("LUNAVELT_MAIL_PORT", std::to_string(silent.server.serverPort()).c_str(), 1);
    ServerSettings::reload();
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    ASSERT_TRUE(w);
    w->fromAddressFld->setText("me@example.org");
    w->toAddressFld->setText("you@example.org");
    w->PushButton1->Push();
    w->Close();
    ASSERT_TRUE(harness::pumpUntil([&] { return silent.connectedTo() && !live<class envoisficheemail>(); }, 10000));
}

} // namespace

// The server gives up after the form closed: the user is still told the message was not sent.
TEST_F(MailForms, FailureAfterTheCloseIsStillTold)
{
    start("French");
    SilentServer silent;
    ASSERT_TRUE(silent.listening);
    closeWhileWaiting(silent);
    ASSERT_TRUE(m_messages.empty());
    silent.held[0]->close();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_NE(m_messages[0].find("n'a pas été envoyé"), std::string::npos) << m_messages[0];
}

// The application ends while a closed form still waits on the server: the send ends with it
// and is freed (the sanitizer build reports a leak otherwise), and nothing is told.
TEST_F(MailForms, ApplicationEndEndsWhatIsStillSending)
{
    start("French");
    SilentServer silent;
    ASSERT_TRUE(silent.listening);
    closeWhileWaiting(silent);
    harness::stop();
    EXPECT_EQ(fw::Kept::count(), 0u);
    EXPECT_TRUE(pumpUntil([&] { return silent.dropped(); })) << "the connection outlived the application";
    EXPECT_TRUE(m_messages.empty());
}

namespace {

// A form with only what the recipe asks of it: no language field of its own.
class RecipeForm : public MailForm<fw::Window> {
public:
    RecipeForm()
        : MailForm({.block = {.fromAddress = MailAddresses::kDeveloper,
                              .toAddress = MailAddresses::kContact,
                              .subject = "Recipe"},
                    .sheetHeight = 203,
                    .notSentFR = "Non envoyé",
                    .notSentEN = "Not sent"})
    { }
    std::unique_ptr<fw::PushButton> PushButton1;
    int sent = 0;

    void Socket1_MailSent() override { ++sent; }
    void Socket1_ServerError(int32_t, const String&, fw::EmailMessagePtr) override { }
    void Socket1_Error(int32_t) override { }
    void attachmentNotSent(const String&) override { }
    void Englishmultilingue() override { PushButton1->setCaption("Send"); }
    void frenchmultilingue() override { PushButton1->setCaption("Envoyer"); }

protected:
    void createControlsBeforeBlock() override
    {
        design::button(PushButton1, this, {.name = "PushButton1", .at = {430, 170, 80, 20}, .caption = "Envoyer"});
    }
    void createControlsAfterBlock() override { }
    void bindFormHandlers() override
    {
        PushButton1->Action = [this] { SendFormMail(*this, kReportMailPort); };
    }
};

} // namespace

// The base gives a form that places no language field a hidden one: the form opens in the main
// window's language, sends, and closes.
TEST_F(MailForms, RecipeFormWithoutItsOwnLanguageField)
{
    start("English");
    RecipeForm* w = fw::implicitInstance<RecipeForm>();
    w->Show();
    ASSERT_TRUE(pumpUntil([w] { return w->isOnScreen(); }));
    EXPECT_EQ(w->PushButton1->Caption(), "Send");
    EXPECT_FALSE(w->LangLunavelt->isShown());
    w->PushButton1->Push();
    ASSERT_TRUE(waitMessages(1));
    EXPECT_EQ(str(m_server->messages()[0]["subject"]), "Recipe");
    ASSERT_TRUE(pumpUntil([w] { return w->sent == 1; }));
    w->Close();
    EXPECT_FALSE(live<RecipeForm>());
}

// The problem report: the form turned into a mail, the small sending page, the thanks only
// once the server took it.
TEST_F(MailForms, ProblemReportIsThankedOnlyOnceSent)
{
    start("English");
    fw::Application::instance()->dispatchMenu("SignalerUneprobleme");
    auto* w = live<class signalerprobleme>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->PagePanel2->Value(), 1);
    EXPECT_TRUE(w->PopupMenu3->isShown());
    EXPECT_FALSE(w->PopupMenu2->isShown());
    w->PopupMenu3->setListIndex(2); // "Crash"
    w->EditField3->setText("Doe\r\nBcc: victim@example.org");
    w->EditField4->setText("Jane");
    w->EditField5->setText("jane@example.org");
    w->EditField1->setText("It breaks.\r.\rEnd.");
    w->PushButton4->Push();
    EXPECT_EQ(w->PagePanel1->Value(), 1);
    ASSERT_TRUE(pumpUntil([&] { return w->Height() == 226; }));
    ASSERT_TRUE(waitMessages(1));
    ASSERT_TRUE(pumpUntil([&] { return w->PagePanel1->Value() == 2; }));
    const QJsonObject r = m_server->messages()[0];
    EXPECT_EQ(str(r["subject"]), "Problème(s) signalé pour Lunavelt Crash");
    EXPECT_EQ(str(r["to"]), MailAddresses::kDeveloper);
    EXPECT_EQ(messageIdDomain(r), "example.org");
    EXPECT_EQ(str(r["plain"]), "It breaks.\n.\nEnd.");
    EXPECT_EQ(str(r["html"]).rfind("Crash-----Doe", 0), 0u) << str(r["html"]);
    EXPECT_EQ(r["rcpt_tos"].toArray().size(), 1);
    for (const std::string& name : headerNames(r)) {
        EXPECT_NE(name, "Bcc");
        EXPECT_NE(name, "X-Injected");
    }
}

// What the user typed reaches the HTML part as text: markup characters shown, not obeyed, and
// every line break kept.
TEST_F(MailForms, ProblemReportHtmlShowsTheTextAsTyped)
{
    start("French");
    fw::Application::instance()->dispatchMenu("SignalerUneprobleme");
    auto* w = live<class signalerprobleme>();
    ASSERT_TRUE(w);
    w->PopupMenu2->setListIndex(1); // "Bug-Crash"
    w->EditField3->setText("Dupont & <Fils>");
    w->EditField4->setText("Zoé");
    w->EditField5->setText("zoe@example.org");
    const std::string typed = "Quand a < b et c > d, le mot <b>gras</b>\rreste & \"maigre\"\r\rFin.\r\nVraiment.";
    w->EditField1->setText(typed);
    w->PushButton4->Push();
    ASSERT_TRUE(waitMessages(1));
    const QJsonObject r = m_server->messages()[0];
    const std::string html = str(r["html"]);
    EXPECT_EQ(html.find("<b>"), std::string::npos) << html;
    EXPECT_EQ(rendered(html),
              "Bug-Crash-----Dupont & <Fils>-----Zoé-----zoe@example.org-----Quand a < b et c > d, le "
              "mot <b>gras</b>\nreste & \"maigre\"\n\nFin.\nVraiment.");
    EXPECT_EQ(str(r["plain"]), "Quand a < b et c > d, le mot <b>gras</b>\nreste & \"maigre\"\n\nFin.\nVraiment.");
}

// A megabyte pasted into the description is cut to what the field takes, and the message
// carries all of what it took.
TEST_F(MailForms, ProblemReportSendsAPastedDescriptionWhole)
{
    start("English");
    fw::Application::instance()->dispatchMenu("SignalerUneprobleme");
    auto* w = live<class signalerprobleme>();
    ASSERT_TRUE(w);
    w->PopupMenu3->setListIndex(2);
    w->EditField5->setText("jane@example.org");
    const QString pasted = megabyte();
    pasteInto(*w->EditField1, pasted);
    const std::string kept = pasted.left(kMailTextMax).toStdString();
    w->PushButton4->Push();
    ASSERT_TRUE(waitMessages(1));
    const QJsonObject r = m_server->messages()[0];
    EXPECT_EQ(str(r["plain"]), kept);
    const std::string html = rendered(str(r["html"]));
    ASSERT_GE(html.size(), kept.size());
    EXPECT_EQ(html.substr(html.size() - kept.size()), kept);
}

TEST_F(MailForms, ProblemReportRefusedGivesTheFormBack)
{
    start("French", SmtpOptions{false, "", "", false, true});
    fw::Application::instance()->dispatchMenu("SignalerUneprobleme");
    auto* w = live<class signalerprobleme>();
    ASSERT_TRUE(w);
    w->EditField1->setText("Description");
    w->PushButton4->Push();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_NE(m_messages[0].find("n'a pas pu être envoyé"), std::string::npos);
    EXPECT_EQ(w->PagePanel1->Value(), 0);
    ASSERT_TRUE(pumpUntil([&] { return w->Height() == signalerprobleme::kFormHeight; }));
    EXPECT_EQ(w->EditField1->Text(), "Description");
}

TEST_F(MailForms, ProblemReportClosedDuringTheWaitSendsNothing)
{
    start("French"); // the wait before sending is 50 ms at the fixture's scale
    fw::Application::instance()->dispatchMenu("SignalerUneprobleme");
    auto* w = live<class signalerprobleme>();
    ASSERT_TRUE(w);
    w->PushButton4->Push();
    w->Close();
    pumpFor(200); // past the wait: nothing may reach the server
    EXPECT_TRUE(m_server->events().empty());
}

// The update report: composed at opening, sent 5 seconds later, thanked once taken.
TEST_F(MailForms, UpdateReportOfTheRecordOnShow)
{
    start("English");
    showRecord("Alpha <b>", "2.0", "");
    fw::Application::instance()->dispatchMenu("SignalerUnemiseajour");
    auto* w = live<class Signalermiseajour>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->StaticText12->Text(), "Sending in progress...");
    const std::string file_ = file("shot.png", std::string("\x89PNG\r\n\x1a\n\0\1", 10));
    dropFiles(w, {file_});
    ASSERT_TRUE(waitMessages(1));
    ASSERT_TRUE(pumpUntil([&] { return w->PagePanel1->Value() == 1; }));
    const QJsonObject r = m_server->messages()[0];
    EXPECT_EQ(str(r["subject"]), "Mise à jour signalée ! (Lunavelt)");
    EXPECT_EQ(str(r["from"]), MailAddresses::kDeveloper);
    EXPECT_EQ(messageIdDomain(r), "tallowmarch.example");
    EXPECT_EQ(str(r["html"]),
              "Nom du logiciel : Alpha &lt;b&gt;-----Version du logiciel : 2.0-----Site web :"
              "http://dev.example.org/?a=1&amp;b=2");
    ASSERT_EQ(r["attachments"].toArray().size(), 1);
    EXPECT_EQ(QByteArray::fromBase64(r["attachments"].toArray()[0].toObject()["data"].toString().toLatin1()).size(),
              10);
    // the menu again while open: the same window, one report
    fw::Application::instance()->dispatchMenu("SignalerUnemiseajour");
    EXPECT_EQ(live<class Signalermiseajour>(), w);
    pumpFor(200); // a second report would reach the server meanwhile
    EXPECT_EQ(m_server->messages().size(), 1u);
}

TEST_F(MailForms, UpdateReportFailureIsTold)
{
    start("English", SmtpOptions{false, "", "", true, false});
    fw::Application::instance()->dispatchMenu("SignalerUnemiseajour");
    ASSERT_TRUE(live<class Signalermiseajour>());
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_EQ(m_messages[0], "The update report could not be sent. Please try again later.");
    EXPECT_FALSE(live<class Signalermiseajour>());
}

// The submission: opened from the toolbar, a real file and a real folder dropped as Qt drop
// events, the path shown before sending, mailed with the settings' credentials.
TEST_F(MailForms, SubmissionByDropReachesTheServer)
{
    start("French", SmtpOptions{false, MailAddresses::kNoReply, "test-pass-1", false, false});
    Mainwin()->Toolbar11->click(Mainwin()->Toolbar11->Child("ToolItem1"));
    auto* w = live<class sendDemoWindow>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Title(), "Soumettre un freeware");

    // the hint while a drag is over the window, the resting text when it leaves
    QMimeData text;
    text.setText("some text");
    dragInto(w, text);
    EXPECT_TRUE(w->Canvas1->Visible());
    EXPECT_EQ(w->StaticText12->Text(), "Lâchez maintenant l'application");
    QDragLeaveEvent leave;
    QApplication::sendEvent(w->contentWidget(), &leave);
    ASSERT_TRUE(pumpUntil([&] { return !w->Canvas1->Visible(); }));
    EXPECT_EQ(w->StaticText12->Text(), "Déplacez l'application ici");

    // a drop that brings no file of this machine changes nothing, and says nothing
    QMimeData web;
    web.setUrls({QUrl("http://example.org/app.dmg")});
    for (QMimeData* nothing : {&text, &web}) {
        m_messages.clear();
        dropOn(w, *nothing);
        processEvents(); // a box put off until after the drop would be up by now
        EXPECT_TRUE(m_messages.empty());
        EXPECT_EQ(w->PagePanel1->Value(), 0);
        EXPECT_EQ(w->Backdrop(), draganddrop());
        fw::setMsgBoxHook([this](const fw::String& m) { m_messages.push_back(m); });
        EXPECT_TRUE(w->bodyFld->Text().empty());
    }

    const std::string folder = (m_root.path() + "/Great App.app").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    dropFiles(w, {folder});
    EXPECT_EQ(w->PagePanel1->Value(), 1);
    EXPECT_EQ(w->bodyFld->Text(), folder);
    // the confirmation page asks its question and shows no path of its own
    for (const std::string& label : shownLabels(w))
        EXPECT_EQ(label.find(m_root.path().toStdString()), std::string::npos) << label;
    EXPECT_TRUE(w->fileFld->Text().empty()) << "the submission goes as the body, not as an attachment";
    const std::string tool = file("tool.zip", "PK");
    dropFiles(w, {tool});
    EXPECT_EQ(w->bodyFld->Text(), tool);

    w->PushButton2->Push();
    EXPECT_EQ(w->PagePanel1->Value(), 2);
    ASSERT_TRUE(waitMessages(1));
    ASSERT_TRUE(pumpUntil([&] { return w->PagePanel1->Value() == 3; }));
    const QJsonObject r = m_server->messages()[0];
    EXPECT_EQ(str(r["greeting"]), "EHLO");
    EXPECT_TRUE(r["authenticated"].toBool());
    EXPECT_EQ(str(r["login"]), MailAddresses::kNoReply);
    EXPECT_EQ(str(r["to"]), MailAddresses::kContact);
    EXPECT_EQ(messageIdDomain(r), "tallowmarch.example");
    EXPECT_EQ(str(r["subject"]), "Proposition freeware");
    EXPECT_EQ(str(r["plain"]), tool + "\n"); // a single text part ends with its line break
    EXPECT_TRUE(r["attachments"].toArray().isEmpty());
    // the password never reaches a log
    for (const auto& line : fw::System::logLines())
        EXPECT_EQ(line.text.find("test-pass-1"), std::string::npos);
}

TEST_F(MailForms, SubmissionFailuresAreNeverThanks)
{
    start("English", SmtpOptions{false, MailAddresses::kNoReply, "test-pass-1", true, false});
    Mainwin()->Toolbar11->click(Mainwin()->Toolbar11->Child("ToolItem1"));
    auto* w = live<class sendDemoWindow>();
    ASSERT_TRUE(w);
    const std::string tool = file("tool.zip", "PK");
    dropFiles(w, {tool});
    // the box comes first, over the page that was sending; the drop page follows it
    std::vector<int> pageUnderBox;
    fw::setMsgBoxHook([&](const fw::String& m) {
        m_messages.push_back(m);
        pageUnderBox.push_back(w->PagePanel1->Value());
    });
    w->PushButton2->Push();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    // the refusal reads in French whatever the language
    EXPECT_EQ(m_messages[0],
              "Impossible d'envoyer la proposition, le serveur de Tallowmarch est surchargé pour le moment.");
    EXPECT_EQ(pageUnderBox, std::vector<int>{2});
    EXPECT_EQ(w->PagePanel1->Value(), 0);
    EXPECT_EQ(w->Backdrop(), draganddrop());

    m_server.reset();
    m_messages.clear();
    dropFiles(w, {tool});
    w->PushButton2->Push();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_EQ(m_messages[0], "The proposal could not be sent: the mail server cannot be reached.");
    EXPECT_EQ(w->PagePanel1->Value(), 1);
}

TEST(TechnicalSheet, LanguagesAndDesignTexts)
{
    SheetRecord r{"Aucun", "Aucun", "Aucune", "Aucune", "Aucune", "...", "0/5", "Aucune", ""};
    for (const char* lang : {"English", "ENGLISH", "French", "", "Deutsch"}) {
        SCOPED_TRACE(lang);
        const bool en = isEnglish(lang);
        EXPECT_EQ(TechnicalSheetSubject(r, en),
                  std::string(en ? "Lunavelt's technical sheet - " : "Fiche Technique Lunavelt - ") + "Aucun  Aucun");
        const std::string html = TechnicalSheetHTML(r, en);
        EXPECT_NE(html.find(en ? "<strong>Compatibility : </strong>" : "<strong>Compatibilit&eacute; : </strong>"),
                  std::string::npos);
        EXPECT_NE(html.find(en ? "<strong>Developer's website : </strong></span></div></td>\r          <td><span "
                                 "class=\"style6\"></span></td>"
                               : "<strong>Site web du d&eacute;veloppeur   : </strong></span></div></td>\r          "
                                 "<td><span class=\"style6\"></span></td>"),
                  std::string::npos);
        EXPECT_EQ(html.find('\n'), std::string::npos) << "lines are separated by CR";
    }
}

// Opens a form and fills it as a user would; the file is one the user may drop on it.
fw::Window* openRecordSheet(const std::string&)
{
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    if (w) {
        w->fromAddressFld->setText("me@example.org");
        w->toAddressFld->setText("you@example.org");
    }
    return w;
}

fw::Window* openProblemReport(const std::string&)
{
    fw::Application::instance()->dispatchMenu("SignalerUneprobleme");
    auto* w = live<class signalerprobleme>();
    if (w) {
        w->EditField5->setText("jane@example.org");
        w->EditField1->setText("It breaks.");
    }
    return w;
}

fw::Window* openSubmission(const std::string& file)
{
    Mainwin()->Toolbar11->click(Mainwin()->Toolbar11->Child("ToolItem1"));
    auto* w = live<class sendDemoWindow>();
    if (w)
        dropFiles(w, {file});
    return w;
}

// A form given back after a failed connection sends, next time, only the new message: nothing
// of the failed attempt is left to go with it.
struct RetryCase {
    const char* name;
    bool login; // the server asks for the submission window's login
    // opens the form and fills it; the file is one the user may drop
    std::function<fw::Window*(const std::string& file)> open;
    std::function<void(fw::Window*)> send;
    std::function<bool(fw::Window*)> formBack;
    std::function<bool(fw::Window*)> thanked;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class MailFormsRetry : public MailForms, public testing::WithParamInterface<RetryCase> { };

TEST_P(MailFormsRetry, AfterARefusedConnectionOnlyTheNewMessageGoes)
{
    const RetryCase& c = GetParam();
    start("English",
          c.login ? SmtpOptions{false, MailAddresses::kNoReply, "test-pass-1", false, false} : SmtpOptions());
    const std::string serverPort = std::to_string(m_server->port());
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const std::string closedPort = std::to_string(closed.serverPort());
    closed.close();

    fw::Window* w = c.open(file("tool.zip", "PK"));
    ASSERT_TRUE(w);
    setenv("LUNAVELT_MAIL_PORT", closedPort.c_str(), 1);
    ServerSettings::reload();
    c.send(w);
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_TRUE(c.formBack(w)) << m_messages[0];

    // the server is up again
    setenv("LUNAVELT_MAIL_PORT", serverPort.c_str(), 1);
    ServerSettings::reload();
    m_messages.clear();
    c.send(w);
    ASSERT_TRUE(pumpUntil([&] { return c.thanked(w); }, 15000));
    ASSERT_TRUE(waitMessages(1));
    pumpFor(200); // a second message would have reached the server with the first
    EXPECT_EQ(m_server->messages().size(), 1u);
    EXPECT_TRUE(m_messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    MailForms, MailFormsRetry,
    testing::Values(
        RetryCase{"record_sheet", false, openRecordSheet,
                  [](fw::Window* w) { static_cast<class envoisficheemail*>(w)->PushButton1->Push(); },
                  [](fw::Window* w) { return static_cast<class envoisficheemail*>(w)->PagePanel1->Value() == 0; },
                  [](fw::Window* w) { return static_cast<class envoisficheemail*>(w)->PagePanel1->Value() == 2; }},
        RetryCase{"problem_report", false, openProblemReport,
                  [](fw::Window* w) { static_cast<class signalerprobleme*>(w)->PushButton4->Push(); },
                  [](fw::Window* w) { return static_cast<class signalerprobleme*>(w)->PagePanel1->Value() == 0; },
                  [](fw::Window* w) { return static_cast<class signalerprobleme*>(w)->PagePanel1->Value() == 2; }},
        RetryCase{"submission", true, openSubmission,
                  [](fw::Window* w) { static_cast<class sendDemoWindow*>(w)->PushButton2->Push(); },
                  [](fw::Window* w) { return static_cast<class sendDemoWindow*>(w)->PagePanel1->Value() == 1; },
                  [](fw::Window* w) { return static_cast<class sendDemoWindow*>(w)->PagePanel1->Value() == 3; }}),
    [](const testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

// The description goes into the sheet as the record holds it: escaped, its line breaks left as
// they are.
struct SheetDescriptionCase {
    const char* what;
    std::string description;
    std::string inSheet;
};

class SheetDescription : public testing::TestWithParam<SheetDescriptionCase> { };

TEST_P(SheetDescription, KeepsItsLineBreaks)
{
    const SheetDescriptionCase& c = GetParam();
    const SheetRecord r{"Zed", "1.0", c.description, "Mac OS X", "PPC", "1 Mo", "3/5", "Jeux", ""};
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "French");
        const std::string html = TechnicalSheetHTML(r, english);
        EXPECT_NE(html.find("<td colspan=\"2\"><span class=\"style6\">" + c.inSheet + "</span></td>\r          </tr>"),
                  std::string::npos)
            << html;
        EXPECT_EQ(html.find("<br"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MailForms, SheetDescription,
    testing::Values(SheetDescriptionCase{"CR", "Ligne <1>\rLigne & 2", "Ligne &lt;1&gt;\rLigne &amp; 2"},
                    SheetDescriptionCase{"CRLF", "Un\r\nDeux", "Un\r\nDeux"},
                    SheetDescriptionCase{"LF", "Un\nDeux", "Un\nDeux"},
                    SheetDescriptionCase{"blank line and break at the end", "Un\r\rDeux\r", "Un\r\rDeux\r"}),
    NameFromWhat());

namespace {

MailSettingsBlock* blockOf(fw::Window* w) { return dynamic_cast<MailSettingsBlock*>(w); }

// A key as the window system delivers it: to whatever holds the window's focus.
void pressKey(fw::Window* w, Qt::Key key) { QTest::keyClick(w->frameWidget()->windowHandle(), key); }

} // namespace

// Once a form shows how its send went, the keys that press buttons send nothing more: the
// button that sent is out of view with the form's page, and takes no key there.
struct ResultKeysCase {
    const char* what;
    bool login; // the server asks for the submission window's login
    // opens the form and fills it; the file is one the user may drop
    std::function<fw::Window*(const std::string& file)> open;
    // the button that sends, reached from the keyboard; none when the form sends by itself
    std::function<fw::PushButton*(fw::Window*)> sendButton;
    std::function<bool(fw::Window*)> thanked;
};

class MailFormsResultKeys : public MailForms, public testing::WithParamInterface<ResultKeysCase> { };

TEST_P(MailFormsResultKeys, SendNothingMore)
{
    const ResultKeysCase& c = GetParam();
    start("French", c.login ? SmtpOptions{false, MailAddresses::kNoReply, "test-pass-1", false, false} : SmtpOptions());
    fw::Window* w = c.open(file("tool.zip", "PK"));
    ASSERT_TRUE(w);
    QMainWindow* frame = w->frameWidget();
    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    if (fw::PushButton* send = c.sendButton(w)) {
        send->SetFocus();
        ASSERT_TRUE(pumpUntil([send] { return QApplication::focusWidget() == send->widget(); }));
        pressKey(w, Qt::Key_Return);
    }
    ASSERT_TRUE(pumpUntil([&] { return c.thanked(w); }, 15000));
    ASSERT_TRUE(waitMessages(1));

    // the keys go to the result page, whose own button may close the window
    const fw::WindowGuard guard(w);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        if (guard.open())
            pressKey(w, key);
    // a send those keys started would still be under way, or have left the result page
    ASSERT_TRUE(pumpUntil([&] { return !guard.open() || (c.thanked(w) && !blockOf(w)->Socket1->busy()); }, 15000));
    pumpFor(200); // a send the keys deferred to a later turn would have reached the server by now
    EXPECT_EQ(m_server->messages().size(), 1u);
    if (guard.open()) {
        EXPECT_FALSE(blockOf(w)->Socket1->busy());
        EXPECT_FALSE(blockOf(w)->ProgressBar1->Visible());
    }
    EXPECT_TRUE(m_messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    MailForms, MailFormsResultKeys,
    testing::Values(
        ResultKeysCase{"record sheet", false, openRecordSheet,
                       [](fw::Window* w) { return static_cast<class envoisficheemail*>(w)->PushButton1.get(); },
                       [](fw::Window* w) { return static_cast<class envoisficheemail*>(w)->PagePanel1->Value() == 2; }},
        ResultKeysCase{"problem report", false, openProblemReport,
                       [](fw::Window* w) { return static_cast<class signalerprobleme*>(w)->PushButton4.get(); },
                       [](fw::Window* w) { return static_cast<class signalerprobleme*>(w)->PagePanel1->Value() == 2; }},
        ResultKeysCase{
            "update report", false,
            [](const std::string&) -> fw::Window* {
                fw::Application::instance()->dispatchMenu("SignalerUnemiseajour");
                return live<class Signalermiseajour>();
            },
            [](fw::Window*) -> fw::PushButton* { return nullptr; },
            [](fw::Window* w) { return static_cast<class Signalermiseajour*>(w)->PagePanel1->Value() == 1; }},
        ResultKeysCase{"submission", true, openSubmission,
                       [](fw::Window* w) { return static_cast<class sendDemoWindow*>(w)->PushButton2.get(); },
                       [](fw::Window* w) { return static_cast<class sendDemoWindow*>(w)->PagePanel1->Value() == 3; }}),
    NameFromWhat());

// What assistive technology puts into a field (voice input, a screen reader's editing) is the
// field's text as much as what was typed: the sender set that way is the one the mail carries.
struct AccessibleEntryCase {
    const char* what;
    const char* typed; // typed first, key by key
    // what the assistive tool does to the field's text
    std::function<void(QAccessibleInterface*)> edit;
};

class MailFormsAccessibleEntry : public MailForms, public testing::WithParamInterface<AccessibleEntryCase> { };

TEST_P(MailFormsAccessibleEntry, ReachesTheMail)
{
    const AccessibleEntryCase& c = GetParam();
    start("French");
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    ASSERT_TRUE(w);
    QTest::keyClicks(w->fromAddressFld->widget(), c.typed);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(w->fromAddressFld->widget());
    ASSERT_TRUE(field && field->editableTextInterface());
    int changes = 0;
    w->fromAddressFld->TextChange = [&changes] { ++changes; };
    c.edit(field);
    EXPECT_EQ(field->text(QAccessible::Value).toStdString(), "me@example.org");
    EXPECT_EQ(w->fromAddressFld->Text(), "me@example.org");
    EXPECT_EQ(changes, 1);
    w->toAddressFld->setText("you@example.org");
    w->PushButton1->Push();
    ASSERT_TRUE(waitMessages(1));
    const QJsonObject r = m_server->messages()[0];
    EXPECT_EQ(str(r["from"]), "me@example.org");
    EXPECT_EQ(str(r["mail_from"]), "me@example.org");
}

INSTANTIATE_TEST_SUITE_P(
    MailForms, MailFormsAccessibleEntry,
    testing::Values(
        AccessibleEntryCase{"value set", "",
                            [](QAccessibleInterface* a) { a->setText(QAccessible::Value, "me@example.org"); }},
        AccessibleEntryCase{"text replaced", "old@example.net",
                            [](QAccessibleInterface* a) {
                                a->editableTextInterface()->replaceText(0, a->textInterface()->characterCount(),
                                                                        "me@example.org");
                            }},
        AccessibleEntryCase{"text inserted after typing", "me@",
                            [](QAccessibleInterface* a) { a->editableTextInterface()->insertText(3, "example.org"); }},
        AccessibleEntryCase{"text deleted", "me@example.org.xx",
                            [](QAccessibleInterface* a) { a->editableTextInterface()->deleteText(14, 17); }}),
    NameFromWhat());

// A megabyte pasted into a form's text area is cut to what the area takes; typing past it
// adds nothing.
struct PasteCase {
    const char* name;
    const char* menuItem;
    std::function<fw::EditField*()> field;
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class MailFormsPaste : public MailForms, public testing::WithParamInterface<PasteCase> { };

TEST_P(MailFormsPaste, AMegabytePastedIsCutToTheCap)
{
    start("English");
    fw::Application::instance()->dispatchMenu(GetParam().menuItem);
    fw::EditField* field = GetParam().field();
    ASSERT_TRUE(field);
    const QString pasted = megabyte();
    pasteInto(*field, pasted);
    const QString kept = pasted.left(kMailTextMax);
    EXPECT_EQ(static_cast<QPlainTextEdit*>(field->widget())->toPlainText(), kept);
    EXPECT_EQ(field->Text(), QString(kept).replace(u'\n', u'\r').toStdString());
    QTest::keyClicks(field->widget(), "more");
    EXPECT_EQ(static_cast<QPlainTextEdit*>(field->widget())->toPlainText(), kept);
}

// What assistive technology writes into a text area is cut to the same bound before the area
// takes it, and one Undo gives back the text from before the write.
TEST_P(MailFormsPaste, AMegabyteWrittenByAssistiveTechnologyIsCutToTheCapAndUndoneInOneStep)
{
    start("English");
    fw::Application::instance()->dispatchMenu(GetParam().menuItem);
    fw::EditField* field = GetParam().field();
    ASSERT_TRUE(field);
    auto* edit = static_cast<QPlainTextEdit*>(field->widget());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
    ASSERT_TRUE(a && a->editableTextInterface() && a->textInterface());
    field->setText("ab");
    // the most characters the document held, kept as long as the area may still change
    auto most = std::make_shared<int>(0);
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                     [most, edit] { *most = std::max(*most, edit->document()->characterCount() - 1); });
    const struct {
        const char* what;
        QString text;
    } texts[] = {{"lines", megabyte()}, {"one line", megabyte().replace(u'\n', u' ')}};
    for (const auto& t : texts) {
        const QString& written = t.text;
        const struct {
            const char* what;
            std::function<void()> write;
            QString kept;
        } writes[] = {
            {"insert", [&] { a->editableTextInterface()->insertText(1, written); },
             "a" + written.left(kMailTextMax - 2) + "b"},
            {"replace",
             [&] { a->editableTextInterface()->replaceText(0, a->textInterface()->characterCount(), written); },
             written.left(kMailTextMax)},
            {"set", [&] { a->setText(QAccessible::Value, written); }, written.left(kMailTextMax)},
        };
        for (const auto& w : writes) {
            SCOPED_TRACE(std::string(w.what) + ", " + t.what);
            w.write();
            EXPECT_EQ(edit->toPlainText(), w.kept);
            EXPECT_EQ(field->Text(), QString(w.kept).replace(u'\n', u'\r').toStdString());
            EXPECT_LE(*most, kMailTextMax);
            edit->undo();
            EXPECT_EQ(edit->toPlainText(), "ab");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MailForms, MailFormsPaste,
                         testing::Values(PasteCase{"problem_report_description", "SignalerUneprobleme",
                                                   []() -> fw::EditField* {
                                                       auto* w = live<class signalerprobleme>();
                                                       return w ? w->EditField1.get() : nullptr;
                                                   }},
                                         PasteCase{"record_sheet_to", "PartagerEnvoyerlaficheparemail",
                                                   []() -> fw::EditField* {
                                                       auto* w = live<class envoisficheemail>();
                                                       return w ? w->toAddressFld.get() : nullptr;
                                                   }}),
                         [](const testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

// The body and HTML fields a form fills for the message are never shown, and assistive tools
// write nothing into them: what goes out is what the form put there.
TEST_P(MailFormsPaste, HiddenMessageFieldsTakeNoAssistiveWrite)
{
    start("English");
    fw::Application::instance()->dispatchMenu(GetParam().menuItem);
    fw::EditField* shown = GetParam().field();
    ASSERT_TRUE(shown);
    MailSettingsBlock* block = blockOf(shown->window());
    ASSERT_TRUE(block);
    for (fw::EditField* field : {block->bodyFld.get(), block->htmlFld.get()}) {
        SCOPED_TRACE(field == block->bodyFld.get() ? "body" : "HTML");
        ASSERT_FALSE(field->widget()->isVisible());
        field->setText("<p>kept</p>");
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field->widget());
        ASSERT_TRUE(a && a->editableTextInterface());
        a->setText(QAccessible::Value, megabyte());
        a->editableTextInterface()->insertText(0, megabyte());
        a->editableTextInterface()->replaceText(0, 3, "<script>");
        a->editableTextInterface()->deleteText(0, 11);
        EXPECT_EQ(field->Text(), "<p>kept</p>");
    }
}

// The Edit menu's commands work in a form's one-line fields and in its text area alike.
struct EditMenuCase {
    const char* name;
    std::function<fw::EditField*(class signalerprobleme*)> field;
};

void PrintTo(const EditMenuCase& c, std::ostream* os) { *os << c.name; }

class MailFormsEditMenu : public MailForms, public testing::WithParamInterface<EditMenuCase> { };

TEST_P(MailFormsEditMenu, CutAndPasteReachTheFocusedField)
{
    start("English");
    fw::Application* app = fw::Application::instance();
    app->dispatchMenu("SignalerUneprobleme");
    auto* w = live<class signalerprobleme>();
    ASSERT_TRUE(w);
    fw::EditField* field = GetParam().field(w);
    QMainWindow* frame = w->frameWidget();
    frame->activateWindow();
    ASSERT_TRUE(pumpUntil([frame] { return QApplication::activeWindow() == frame; }));
    field->widget()->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == field->widget(); }));
    QTest::keyClicks(field->widget(), "crash");
    ASSERT_EQ(field->Text(), "crash");

    app->dispatchMenu("EditSelectAll");
    app->dispatchMenu("EditCut");
    EXPECT_EQ(field->Text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "crash");
    app->dispatchMenu("EditPaste");
    app->dispatchMenu("EditPaste");
    EXPECT_EQ(field->Text(), "crashcrash");

    // a read-only text is only read: the commands that would change it do nothing
    field->setReadOnly(true);
    field->widget()->setFocus(); // as a click to select its text gives it
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == field->widget(); }));
    for (const char* command : {"EditCut", "EditClear", "EditPaste", "EditUndo"}) {
        app->dispatchMenu("EditSelectAll");
        app->dispatchMenu(command);
        EXPECT_EQ(field->Text(), "crashcrash") << command;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MailForms, MailFormsEditMenu,
    testing::Values(EditMenuCase{"one_line_field", [](class signalerprobleme* w) { return w->EditField3.get(); }},
                    EditMenuCase{"text_area", [](class signalerprobleme* w) { return w->EditField1.get(); }}),
    [](const testing::TestParamInfo<EditMenuCase>& info) { return std::string(info.param.name); });

// The attachment goes whole, or not at all: a file that cannot be sent whole stops the send
// before anything reaches the server, and a box in the form's language names the file and says
// why, over the form given back as it was typed. A file removed since it was dropped still goes
// as the empty attachment it always was, under its own name. The path is put in the field as a
// drop would have, then the file is changed, as it may be before "Envoyer".
enum class AttachedKind { Regular, Removed, Folder, Fifo, Device, Unreadable, TooLarge };

struct AttachmentCase {
    const char* what;
    AttachedKind kind;
    const char* language;
    const char* name; // of the file
    const char* box; // its first line; nullptr: sent
};

class MailFormsAttachment : public MailForms, public testing::WithParamInterface<AttachmentCase> { };

TEST_P(MailFormsAttachment, IsSentWholeOrNotAtAll)
{
    const AttachmentCase& c = GetParam();
    const WithoutFileOverride modes;
    if (c.kind == AttachedKind::Unreadable && !modes.modesHold()) {
        GTEST_SKIP() << "root reads a file of mode 000 here";
    }
    std::string path = (m_root.path() + "/").toStdString() + c.name;
    const std::string bytes = "line one\nline two\n";
    switch (c.kind) {
    case AttachedKind::Regular:
    case AttachedKind::Removed:
        writeFile(path, bytes);
        break;
    case AttachedKind::Folder:
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
        break;
    case AttachedKind::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case AttachedKind::Device:
        path = "/dev/zero";
        break;
    case AttachedKind::Unreadable:
        writeFile(path, "private");
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        break;
    case AttachedKind::TooLarge: {
        // one byte past what a message carries, sparse
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{fw::EmailAttachment::kMaxBytes} + 1), 0);
        ::close(fd);
        break;
    }
    }
    start(c.language);
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    ASSERT_TRUE(w);
    w->fromAddressFld->setText("me@example.org");
    w->toAddressFld->setText("one@example.org");
    w->subjectFld->setText("With a file");
    w->fileFld->setText(path);
    if (c.kind == AttachedKind::Removed) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    w->PushButton1->Push();

    if (!c.box) {
        ASSERT_TRUE(waitMessages(1));
        ASSERT_TRUE(pumpUntil([&] { return w->PagePanel1->Value() == 2; }));
        EXPECT_TRUE(m_messages.empty());
        const QJsonObject r = m_server->messages()[0];
        const QJsonArray attachments = r["attachments"].toArray();
        ASSERT_EQ(attachments.size(), 1);
        const QJsonObject att = attachments[0].toObject();
        EXPECT_EQ(str(att["filename"]), c.name);
        EXPECT_EQ(QByteArray::fromBase64(att["data"].toString().toLatin1()).toStdString(),
                  c.kind == AttachedKind::Removed ? "" : bytes);
        EXPECT_EQ(str(r["raw"]).find("filename=\"\""), std::string::npos);
        return;
    }
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_EQ(m_messages, std::vector<std::string>{std::string(c.box) + "\r" + path});
    EXPECT_EQ(w->PagePanel1->Value(), 0);
    EXPECT_EQ(w->fromAddressFld->Text(), "me@example.org");
    EXPECT_EQ(w->toAddressFld->Text(), "one@example.org");
    EXPECT_EQ(w->subjectFld->Text(), "With a file");
    EXPECT_EQ(w->fileFld->Text(), path);
    EXPECT_TRUE(m_server->events().empty()) << "not even a connection";
}

const AttachmentCase kAttachmentCases[] = {
    {.what = "regular file", .kind = AttachedKind::Regular, .language = "English", .name = "notes.txt", .box = nullptr},
    {.what = "removed since the drop",
     .kind = AttachedKind::Removed,
     .language = "English",
     .name = "notes.txt",
     .box = nullptr},
    {.what = "removed since the drop, accented name",
     .kind = AttachedKind::Removed,
     .language = "French",
     .name = "données été.txt",
     .box = nullptr},
    {.what = "folder",
     .kind = AttachedKind::Folder,
     .language = "English",
     .name = "Great App.app",
     .box = "A folder cannot be attached to a message: your message was not sent."},
    {.what = "folder in French",
     .kind = AttachedKind::Folder,
     .language = "French",
     .name = "Great App.app",
     .box = "Un dossier ne peut pas être joint à un message : votre message n'a pas été envoyé."},
    {.what = "FIFO",
     .kind = AttachedKind::Fifo,
     .language = "English",
     .name = "pipe",
     .box = "Only an ordinary file can be attached to a message: your message was not sent."},
    {.what = "device",
     .kind = AttachedKind::Device,
     .language = "French",
     .name = "zero",
     .box = "Seul un fichier ordinaire peut être joint à un message : votre message n'a pas été envoyé."},
    {.what = "unreadable",
     .kind = AttachedKind::Unreadable,
     .language = "English",
     .name = "private.txt",
     .box = "You are not allowed to read this file: your message was not sent."},
    {.what = "over 16 MiB",
     .kind = AttachedKind::TooLarge,
     .language = "English",
     .name = "huge.bin",
     .box = "This file is too large to be attached to a message (16 MB at most): your message was not sent."},
};

INSTANTIATE_TEST_SUITE_P(MailForms, MailFormsAttachment, testing::ValuesIn(kAttachmentCases), NameFromWhat());

// What cannot be attached is refused as it is dropped, with a box that names it; the file
// attached before stays, and goes.
TEST_F(MailForms, ADroppedFolderIsRefusedAtOnce)
{
    start("French");
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    ASSERT_TRUE(w);
    const std::string notes = file("notes.txt", "kept");
    dropFiles(w, {notes});
    const std::string folder = (m_root.path() + "/Dossier").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string pipe = (m_root.path() + "/pipe").toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    dropFiles(w, {folder});
    dropFiles(w, {pipe});
    EXPECT_EQ(m_messages,
              (std::vector<std::string>{
                  "Un dossier ne peut pas être joint à un message.\r" + folder,
                  "Seul un fichier ordinaire peut être joint à un message.\r" + pipe,
              }));
    EXPECT_EQ(w->fileFld->Text(), notes);
    m_messages.clear();
    w->fromAddressFld->setText("me@example.org");
    w->toAddressFld->setText("one@example.org");
    w->PushButton1->Push();
    ASSERT_TRUE(waitMessages(1));
    const QJsonArray attachments = m_server->messages()[0]["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(str(attachments[0].toObject()["filename"]), "notes.txt");
    EXPECT_TRUE(m_messages.empty());
}

// The problem report waits before it sends: a folder put where its file was meanwhile gives
// the whole form back, description and size, with the box.
TEST_F(MailForms, ProblemReportWithAFolderGivesTheFormBack)
{
    start("English");
    fw::Application::instance()->dispatchMenu("SignalerUneprobleme");
    auto* w = live<class signalerprobleme>();
    ASSERT_TRUE(w);
    const std::string shot = file("shot", "png");
    dropFiles(w, {shot});
    w->EditField5->setText("jane@example.org");
    w->EditField1->setText("It breaks.");
    ASSERT_EQ(::unlink(shot.c_str()), 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(shot)));
    w->PushButton4->Push();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_EQ(m_messages[0], "A folder cannot be attached to a message: your message was not sent.\r" + shot);
    EXPECT_EQ(w->PagePanel1->Value(), 0);
    EXPECT_EQ(w->EditField1->Text(), "It breaks.");
    ASSERT_TRUE(pumpUntil([&] { return w->Height() == signalerprobleme::kFormHeight; }));
    EXPECT_TRUE(m_server->events().empty());
}

// The record sheet sent with no recipient typed: the server's refusal in a box over the form,
// as before the message was rendered ahead of the connection, and the program still up.
TEST_F(MailForms, RecordSheetWithoutRecipientIsTheServersRefusal)
{
    start("English");
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    ASSERT_TRUE(w);
    w->fromAddressFld->setText("me@example.org");
    w->subjectFld->setText("No one");
    w->PushButton1->Push();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    ASSERT_EQ(m_messages.size(), 1u);
    // the server's own words after the form's
    EXPECT_EQ(m_messages[0].rfind("Error: ", 0), 0u) << m_messages[0];
    EXPECT_NE(m_messages[0].find("RCPT"), std::string::npos) << m_messages[0];
    EXPECT_EQ(w->subjectFld->Text(), "No one");
    EXPECT_TRUE(m_server->messages().empty());
}

// Closed while its file is read, the form still tells why nothing went.
TEST_F(MailForms, ClosedBeforeTheFileIsReadStillTellsWhy)
{
    start("English");
    fw::Application::instance()->dispatchMenu("PartagerEnvoyerlaficheparemail");
    auto* w = live<class envoisficheemail>();
    ASSERT_TRUE(w);
    const std::string folder = (m_root.path() + "/Folder").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    w->fromAddressFld->setText("me@example.org");
    w->toAddressFld->setText("one@example.org");
    w->fileFld->setText(folder);
    w->PushButton1->Push();
    w->Close();
    ASSERT_TRUE(pumpUntil([&] { return !m_messages.empty(); }, 15000));
    EXPECT_EQ(m_messages[0], "A folder cannot be attached to a message: your message was not sent.\r" + folder);
    EXPECT_TRUE(m_server->events().empty());
}
