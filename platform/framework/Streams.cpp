/*
 * Implements binary and text streams over Qt file devices, and the atomic commit behind them. An
 * atomic writer is either a QSaveFile from makeSaveFile, which a test factory may replace, or a
 * NameReplacingFile that writes to a held temporary file beside the target and renames it onto the
 * name. Both streams latch failed writes in m_writeError and settle them in Close, which for
 * atomic writers goes through commit; that picks the path by the device's type. Each path flushes
 * and fsyncs before replacing the target, removes the temporary on failure, then syncs the folder.
 */
#include "framework/Streams.h"

#include "framework/System.h"
#include "framework/TemporaryFiles.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace fw {

namespace {

// After a rename the new name lives in the folder: until the folder reaches the disk, a power
// cut may bring the old file back. The file is already in place, so a folder that cannot be
// synced is noted, not taken for a failed write; one whose file system has no such thing
// (EINVAL) is fine as it is.
void syncFolderOf(const String& file)
{
    // "notes.txt" gives ".", "/notes.txt" gives "/", and "/a/b/notes.txt" gives "/a/b".
    const std::size_t slash = file.rfind('/');
    const String folder = slash == String::npos ? String(".") : slash == 0 ? String("/") : file.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    // Read-only file systems are let pass along with EINVAL; any other failure is only logged.
    if (error != 0 && error != EINVAL && error != EROFS)
        System::Log(1003, "The folder of a file just written could not be synced: " + file);
}

// A QFile writing through the descriptor of a held temporary file; start must succeed before
// writing, and commit or destruction ends it.
class NameReplacingFile : public QFile {
public:
    explicit NameReplacingFile(String target)
        : m_target(std::move(target))
    { }
    // Destroying it without a successful commit removes the temporary, so the target is left
    // untouched.
    ~NameReplacingFile() override
    {
        if (m_temporary.made())
            discard();
    }
    NameReplacingFile(const NameReplacingFile&) = delete;
    NameReplacingFile& operator=(const NameReplacingFile&) = delete;

    bool start()
    {
        const std::size_t slash = m_target.rfind('/');
        const String folder = slash == String::npos ? String(".")
            : slash == 0                            ? String("/")
                                                    : m_target.substr(0, slash);
        const String name = slash == String::npos ? m_target : m_target.substr(slash + 1);
        // "/a/notes.txt" makes the temporary in "/a" from the name "notes.txt"; a path ending in
        // "/" has an empty name and fails. DontCloseHandle keeps closing the descriptor out of
        // QFile's hands.
        return !name.empty() && m_temporary.make(folder, name, 0666) &&
            open(m_temporary.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    }

    bool commit(bool writeError)
    {
        if (!m_temporary.made())
            return false;
        // Data must be flushed and on the disk before the rename makes them the target.
        bool ok = !writeError && error() == QFileDevice::NoError && flush() && ::fsync(m_temporary.descriptor()) == 0;
        close();
        // rename() replaces the name: a link there goes, its target is never reached
        ok = ok && ::rename(m_temporary.path().c_str(), m_target.c_str()) == 0;
        if (!ok) {
            discard();
            return false;
        }
        // After the rename the file belongs to the name, so the temporary is let go and later
        // destruction does not discard it.
        m_temporary.release();
        syncFolderOf(m_target);
        return true;
    }

private:
    void discard()
    {
        close();
        (void)::unlink(m_temporary.path().c_str());
        m_temporary.release();
    }

    String m_target;
    HeldTemporaryFile m_temporary;
};

// A function-local static; empty means a plain QSaveFile is made.
std::function<std::unique_ptr<QSaveFile>(const QString&)>& saveFileFactory()
{
    static std::function<std::unique_ptr<QSaveFile>(const QString&)> factory;
    return factory;
}

bool commit(QFileDevice* dev, bool writeError)
{
    // Any device that is not a NameReplacingFile is taken for a QSaveFile, so only these two kinds
    // may reach here.
    if (auto* replacing = dynamic_cast<NameReplacingFile*>(dev))
        return replacing->commit(writeError);
    return commitSaveFile(*static_cast<QSaveFile*>(dev), writeError);
}
} // namespace

std::unique_ptr<QFileDevice> openNameReplacingFile(const String& path)
{
    auto file = std::make_unique<NameReplacingFile>(path);
    if (!file->start())
        return nullptr;
    return file;
}

bool commitSaveFile(QSaveFile& file, bool writeError)
{
    if (!file.isOpen())
        return false;
    bool ok = !writeError && file.error() == QFileDevice::NoError && file.flush();
    // A device with no descriptor (handle() below zero) skips the sync.
    if (ok && file.handle() >= 0)
        ok = ::fsync(file.handle()) == 0;
    if (!ok) {
        // Cancelling first makes the following commit remove the temporary file and leave the
        // target as it was.
        file.cancelWriting();
        (void)file.commit(); // only removes the temporary file
        return false;
    }
    if (!file.commit())
        return false;
    // the writer replaced what a link at the name leads to, if one is there
    const QString written = QFileInfo(file.fileName()).canonicalFilePath();
    // Falls back to the name given when the real path cannot be resolved.
    syncFolderOf((written.isEmpty() ? file.fileName() : written).toStdString());
    return true;
}

void setSaveFileFactory(std::function<std::unique_ptr<QSaveFile>(const QString& path)> factory)
{
    saveFileFactory() = std::move(factory);
}

std::unique_ptr<QSaveFile> makeSaveFile(const QString& path)
{
    if (saveFileFactory())
        return saveFileFactory()(path);
    return std::make_unique<QSaveFile>(path);
}

std::unique_ptr<BinaryStream> BinaryStream::fromDevice(std::unique_ptr<QFileDevice> dev, bool atomic)
{
    std::unique_ptr<BinaryStream> s(new BinaryStream());
    s->m_dev = std::move(dev);
    s->m_atomic = atomic;
    return s;
}

BinaryStream::~BinaryStream() { (void)Close(); }

String BinaryStream::ReadPString()
{
    char len = 0;
    if (m_dev->read(&len, 1) != 1)
        return String();
    // The cast keeps a length byte of 200 at 200 rather than a negative count; at the end of the
    // file Read returns fewer bytes.
    return Read(static_cast<unsigned char>(len));
}

String BinaryStream::Read(int64_t count)
{
    if (count <= 0)
        return String();
    const QByteArray b = m_dev->read(count);
    return String(b.constData(), static_cast<std::size_t>(b.size()));
}

uint8_t BinaryStream::ReadByte()
{
    char c = 0;
    // Returns 0 when no byte could be read.
    m_dev->read(&c, 1);
    return static_cast<uint8_t>(c);
}

bool BinaryStream::EOF_() const { return m_dev->atEnd(); }
int64_t BinaryStream::Position() const { return m_dev->pos(); }
int64_t BinaryStream::Length() const { return m_dev->size(); }

void BinaryStream::WritePString(const String& text)
{
    const String t = textTruncateBytes(text, 255);
    WriteByte(static_cast<uint8_t>(t.size()));
    Write(t);
}

void BinaryStream::Write(const String& bytes)
{
    if (m_dev->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        m_writeError = true;
}

void BinaryStream::WriteByte(uint8_t b)
{
    const char c = static_cast<char>(b);
    if (m_dev->write(&c, 1) != 1)
        m_writeError = true;
}

bool BinaryStream::Close()
{
    // Repeated calls, including the destructor's after an explicit Close, return the same answer
    // without committing again.
    if (m_closed)
        return !m_writeError;
    m_closed = true;
    if (m_atomic)
        return commit(m_dev.get(), m_writeError);
    // A non-atomic device is flushed only when opened for writing; a failed flush counts as a
    // write error.
    if (m_dev->openMode() & QIODevice::WriteOnly)
        m_writeError = !m_dev->flush() || m_writeError;
    m_dev->close();
    return !m_writeError;
}

std::unique_ptr<TextInputStream> TextInputStream::fromBytes(std::string bytes)
{
    std::unique_ptr<TextInputStream> s(new TextInputStream());
    s->m_data = std::move(bytes);
    return s;
}

TextInputStream::~TextInputStream() = default;

String TextInputStream::ReadLine()
{
    const std::size_t start = m_pos;
    // Stops at LF or CR. For "a\r\nb\rc" successive calls return "a", "b" and "c": a CR followed
    // by LF skips both.
    while (m_pos < m_data.size() && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
        ++m_pos;
    String line = m_data.substr(start, m_pos - start);
    if (m_pos < m_data.size()) {
        if (m_data[m_pos] == '\r' && m_pos + 1 < m_data.size() && m_data[m_pos + 1] == '\n')
            ++m_pos;
        ++m_pos;
    }
    return line;
}

String TextInputStream::ReadAll()
{
    String rest = m_data.substr(m_pos);
    m_pos = m_data.size();
    return rest;
}

bool TextInputStream::EOF_() const { return m_pos >= m_data.size(); }
void TextInputStream::Close() { m_pos = m_data.size(); }

std::unique_ptr<TextOutputStream> TextOutputStream::fromDevice(std::unique_ptr<QFileDevice> dev)
{
    std::unique_ptr<TextOutputStream> s(new TextOutputStream());
    s->m_dev = std::move(dev);
    return s;
}

TextOutputStream::~TextOutputStream() { (void)Close(); }

void TextOutputStream::Write(const String& text)
{
    if (m_dev->write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        m_writeError = true;
}

void TextOutputStream::WriteLine(const String& text) { Write(text + "\n"); }

bool TextOutputStream::Close()
{
    if (m_closed)
        return !m_writeError;
    m_closed = true;
    // Always committed, so the device must be one of the two atomic writers.
    return commit(m_dev.get(), m_writeError);
}

} // namespace fw
