#pragma once

#include "framework/Streams.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// Ways a write fails, for the tests of what the program does then.
namespace failing {

// An atomic writer's device that takes the first `room` bytes and refuses the rest, as a
// device with no space left does.
class SaveFile : public QSaveFile {
public:
    SaveFile(const QString& path, qint64 room)
        : QSaveFile(path)
        , m_room(room)
    { }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        if (m_written + len > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_written += len;
        return QSaveFile::writeData(data, len);
    }

private:
    qint64 m_room;
    qint64 m_written = 0;
};

// While alive, the atomic writers of the program go through a failing device: all of them, or
// those of the files whose name is given.
class WriteFaults {
public:
    explicit WriteFaults(qint64 room = 0, const QString& onlyName = {})
    {
        fw::setSaveFileFactory([room, onlyName](const QString& path) -> std::unique_ptr<QSaveFile> {
            if (!onlyName.isEmpty() && QFileInfo(path).fileName() != onlyName)
                return std::make_unique<QSaveFile>(path);
            return std::make_unique<SaveFile>(path, room);
        });
    }
    ~WriteFaults() { fw::setSaveFileFactory(nullptr); }
};

// While alive, the process may not write files past `bytes`: small writes land in Qt's buffer,
// and the kernel refuses them when the buffer is flushed, as a full disk did.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// A real filesystem of a few hundred KB, mounted for the test and filled to the last block.
// Only root may mount: ready() is false elsewhere, and the test skips.
class FullFilesystem {
public:
    FullFilesystem()
    {
        if (geteuid() != 0 || !m_dir.isValid())
            return;
        m_path = m_dir.path().toStdString();
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=256k") != 0)
            return;
        m_mounted = true;
    }
    ~FullFilesystem()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    bool ready() const { return m_mounted; }
    std::string path() const { return m_path; }
    // Fills what space is left, so the next write of any size fails.
    void fill() const
    {
        std::FILE* f = std::fopen((m_path + "/filler").c_str(), "wb");
        if (!f)
            return;
        std::setvbuf(f, nullptr, _IONBF, 0);
        static const char block[4096] = {};
        while (std::fwrite(block, 1, sizeof block, f) == sizeof block) { }
        while (std::fwrite(block, 1, 1, f) == 1) { }
        std::fclose(f);
    }

private:
    QTemporaryDir m_dir;
    std::string m_path;
    bool m_mounted = false;
};

inline std::string contents(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Files of the folder other than those named, e.g. temporary files left behind.
inline QStringList strayFiles(const std::string& folder, const QStringList& expected)
{
    QStringList out;
    for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden))
        if (!expected.contains(name))
            out << name;
    return out;
}

} // namespace failing
