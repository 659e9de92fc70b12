// The SMTP connection over QSslSocket, built as a plug-in: Qt Network and the libraries it
// pulls in are loaded when the program first sends a mail, not when it starts.

#include "framework/NetTransport.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace {

using fw::NetTransport;

// The three TLS errors share one kind, and any error not listed here (a remote close, for example)
// becomes Other.
NetTransport::Failure failureOf(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return NetTransport::Failure::Refused;
    case QAbstractSocket::HostNotFoundError:
        return NetTransport::Failure::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return NetTransport::Failure::Timeout;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return NetTransport::Failure::TLS;
    default:
        return NetTransport::Failure::Other;
    }
}

// Owns a QSslSocket and relays its signals to the Events callbacks. m_context is the context
// object of every connection, so the connections end when the transport is destroyed.
class SslTransport final : public NetTransport {
public:
    SslTransport(const std::vector<fw::String>& trustedPem, Events events)
        : m_events(std::move(events))
        , m_sock(new QSslSocket())
    {
        // Starts from the application's default configuration so that the CAs it already trusts
        // stay trusted, then adds each PEM given. Text that is not a PEM certificate yields no
        // certificate, so such an entry adds nothing.
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        for (const fw::String& pem : trustedPem)
            conf.addCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem));
        m_sock->setSslConfiguration(conf);
        // each handler is looked up when raised: one may replace the transport's owner
        QObject::connect(m_sock, &QSslSocket::readyRead, &m_context, [this] { raise(m_events.readyRead); });
        // Both written signals raise the same handler, so the owner hears of sent bytes whether
        // the connection is plain or encrypted.
        QObject::connect(m_sock, &QSslSocket::bytesWritten, &m_context, [this] { raise(m_events.bytesWritten); });
        QObject::connect(m_sock, &QSslSocket::encryptedBytesWritten, &m_context,
                         [this] { raise(m_events.bytesWritten); });
        QObject::connect(m_sock, &QSslSocket::connected, &m_context, [this] { raise(m_events.connected); });
        QObject::connect(m_sock, &QSslSocket::encrypted, &m_context, [this] { raise(m_events.encrypted); });
        // The error handler takes an argument, so it is checked here instead of through raise.
        QObject::connect(m_sock, &QSslSocket::errorOccurred, &m_context, [this](QAbstractSocket::SocketError e) {
            if (m_events.error)
                m_events.error(failureOf(e));
        });
    }

    ~SslTransport() override
    {
        // Disconnecting first keeps abort() from raising the owner's handlers while the transport
        // is being destroyed.
        QObject::disconnect(m_sock, nullptr, nullptr, nullptr);
        m_sock->abort();
        // the socket may be inside one of its own signals
        m_sock->deleteLater();
    }

    void connectToHost(const fw::String& host, uint16_t port) override
    {
        m_sock->connectToHost(QString::fromStdString(host), port);
    }
    void startClientEncryption() override { m_sock->startClientEncryption(); }
    void write(const char* data, std::size_t size) override { m_sock->write(data, static_cast<qint64>(size)); }
    std::size_t bytesToWrite() const override
    {
        // Adds plain bytes still queued to encrypted bytes not yet sent, so zero means everything
        // written has left the socket.
        return static_cast<std::size_t>(m_sock->bytesToWrite() + m_sock->encryptedBytesToWrite());
    }
    fw::String readAll() override { return m_sock->readAll().toStdString(); }
    bool isConnected() const override { return m_sock->state() == QAbstractSocket::ConnectedState; }
    void disconnectFromHost() override { m_sock->disconnectFromHost(); }
    void abort() override { m_sock->abort(); }

private:
    static void raise(const std::function<void()>& f)
    {
        if (f)
            f();
    }

    Events m_events;
    // ends with the transport, and the socket's signals with it
    QObject m_context;
    QSslSocket* m_sock;
};

} // namespace

extern "C" __attribute__((visibility("default"))) NetTransport*
lunavelt_create_transport(const std::vector<fw::String>& trustedPem, NetTransport::Events events)
{
    // The caller owns the returned transport and deletes it through NetTransport, whose destructor
    // is virtual.
    return new SslTransport(trustedPem, std::move(events));
}
