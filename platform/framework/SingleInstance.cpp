#include "framework/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace fw {

namespace {

// A short name: the socket lands in the temporary folder, whose paths have a length limit.
QString socketName(const String& key)
{
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha1);
    return QStringLiteral("Lunavelt-") + QString::fromLatin1(hash.toHex().left(16));
}

} // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::claim(const String& key, std::function<void()> onAnotherStart)
{
    const QString name = socketName(key);
    {
        QLocalSocket knock;
        knock.connectToServer(name);
        if (knock.waitForConnected(1000)) {
            knock.write("show\n");
            knock.waitForBytesWritten(1000);
            knock.disconnectFromServer();
            return false;
        }
    }
    m_onAnotherStart = std::move(onAnotherStart);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // nobody answered: a socket file left by a program that died is stale
    if (!m_server->listen(name)) {
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return true; // no way to hold the key: run alone rather than not at all
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            if (m_onAnotherStart)
                m_onAnotherStart();
        }
    });
    return true;
}

} // namespace fw
