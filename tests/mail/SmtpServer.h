/*
 * Runs a Python SMTP test server as a child process for the lifetime of an SmtpServer and reads
 * back what it received. The constructor turns SmtpOptions into flags, creating a throwaway
 * certificate first for TLS, then blocks until the server prints its port. The readers parse the
 * JSON the server writes into the temporary folder, and the destructor stops the process.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

struct SmtpOptions {
    bool tls = false;
    std::string user, password; // AUTH required when set
    bool refuseRcpt = false;
    bool refuseData = false;
    long long dataSizeLimit = -1; // bytes a message may hold, 0 for no limit; aiosmtpd's own (32 MiB) when negative
};

// aiosmtpd run by /usr/bin/python3 on an ephemeral loopback port, for as long as the object lives.
class SmtpServer {
public:
    using Options = SmtpOptions;

    explicit SmtpServer(const Options& o = Options())
    {
        // Everything the server records goes under the temporary folder, which is removed along
        // with the object.
        QStringList args{QStringLiteral(LUNAVELT_SMTP_SERVER_SCRIPT), "--out", m_dir.path() + "/out"};
        if (o.tls) {
            m_cert = m_dir.path() + "/cert.pem";
            const QString key = m_dir.path() + "/key.pem";
            QProcess openssl;
            openssl.start("openssl",
                          {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", m_cert, "-days",
                           "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
            openssl.waitForFinished(60000);
            args << "--tls" << m_cert << key;
        }
        if (!o.user.empty())
            args << "--auth" << QString::fromStdString(o.user) << QString::fromStdString(o.password);
        if (o.refuseRcpt)
            args << "--refuse-rcpt";
        if (o.refuseData)
            args << "--refuse-data";
        if (o.dataSizeLimit >= 0)
            args << "--data-size-limit" << QString::number(o.dataSizeLimit);
        // The server's stderr goes straight to the test's stderr, leaving stdout free for the port
        // line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("/usr/bin/python3", args);
        QElapsedTimer t;
        t.start();
        QByteArray out;
        // a bound for a server that never starts: on a machine busy with other tests its start
        // alone has taken more than 20 s
        while (m_port == 0 && t.elapsed() < 90000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            const qsizetype at = out.indexOf("PORT ");
            // A port is parsed only once a newline follows it. For example, with "PORT 41234\n" at
            // offset 0, the newline is at 10 and mid(5, 5) gives 41234. The port stays 0 if the
            // process exits or 90 s pass first.
            if (at >= 0 && out.indexOf('\n', at) > at)
                m_port = out.mid(at + 5, out.indexOf('\n', at) - at - 5).trimmed().toInt();
        }
    }

    ~SmtpServer()
    {
        m_process.closeWriteChannel();
        // Stdin is closed first, and a process still running after 3 s is killed and waited on
        // again.
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    int port() const { return m_port; }
    std::string certificatePEM() const
    {
        QFile f(m_cert);
        // Returns an empty string when TLS was off, because m_cert then names no file.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    std::vector<QJsonObject> messages() const
    {
        std::vector<QJsonObject> out;
        QDir d(m_dir.path() + "/out");
        // Reads one JSON file per received message, in file-name order; events.jsonl does not
        // match *.json and is left to events().
        for (const QString& name : d.entryList({"*.json"}, QDir::Files, QDir::Name)) {
            QFile f(d.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                out.push_back(QJsonDocument::fromJson(f.readAll()).object());
        }
        return out;
    }

    std::vector<QJsonObject> events() const
    {
        std::vector<QJsonObject> out;
        QFile f(m_dir.path() + "/out/events.jsonl");
        if (!f.open(QIODevice::ReadOnly))
            return out;
        // Each line holds one JSON object, and blank lines, such as the one after the final
        // newline, are skipped.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }

    std::vector<std::string> recipientsTried() const
    {
        std::vector<std::string> out;
        for (const QJsonObject& e : events())
            if (e["command"].toString() == "RCPT")
                out.push_back(e["address"].toString().toStdString());
        return out;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_cert;
    int m_port = 0;
};

inline std::string str(const QJsonValue& v) { return v.toString().toStdString(); }

// Header names of a received message, in order.
inline std::vector<std::string> headerNames(const QJsonObject& m)
{
    std::vector<std::string> out;
    for (const QJsonValue& h : m["headers"].toArray())
        out.push_back(h.toArray()[0].toString().toStdString());
    return out;
}
