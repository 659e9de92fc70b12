#pragma once

#include "framework/Text.h"

#include <cstdint>
#include <functional>
#include <memory>

class QFileDevice;
class QSaveFile;
class QString;

namespace fw {

// Binary file stream. A stream from FolderItem::CreateBinaryFile writes to a
// temporary file that replaces the target only when the stream closes cleanly.
class BinaryStream {
public:
    ~BinaryStream();
    BinaryStream(const BinaryStream&) = delete;
    BinaryStream& operator=(const BinaryStream&) = delete;

    // A length byte, then that many bytes; stops at the end of the file.
    String ReadPString();
    String Read(int64_t count);
    uint8_t ReadByte();
    bool EOF_() const;
    bool EndOfFile() const { return EOF_(); }
    int64_t Position() const;
    int64_t Length() const;

    // Texts over 255 bytes are cut at a character boundary to fit the length byte.
    void WritePString(const String& text);
    void Write(const String& bytes);
    void WriteByte(uint8_t b);
    bool WriteError() const { return m_writeError; }

    // Closes; for an atomic writer, commits. False when the file could not be written:
    // the old file is then kept as it was.
    [[nodiscard]] bool Close();

    // Stand-in internals.
    static std::unique_ptr<BinaryStream> fromDevice(std::unique_ptr<QFileDevice> dev, bool atomic);

private:
    BinaryStream() = default;
    std::unique_ptr<QFileDevice> m_dev;
    bool m_atomic = false;
    bool m_closed = false;
    bool m_writeError = false;
};

class TextInputStream {
public:
    ~TextInputStream();
    String ReadLine(); // without its line end (LF, CRLF or CR)
    String ReadAll();
    bool EOF_() const;
    bool EndOfFile() const { return EOF_(); }
    void Close();
    static std::unique_ptr<TextInputStream> fromBytes(std::string bytes);

private:
    TextInputStream() = default;
    std::string m_data;
    std::size_t m_pos = 0;
};

// Written atomically: the file is replaced on Close (or destruction) only.
class TextOutputStream {
public:
    ~TextOutputStream();
    void Write(const String& text);
    void WriteLine(const String& text); // followed by LF
    bool WriteError() const { return m_writeError; }
    // False when the file could not be written: the old file is then kept as it was.
    [[nodiscard]] bool Close();
    static std::unique_ptr<TextOutputStream> fromDevice(std::unique_ptr<QFileDevice> dev);

private:
    TextOutputStream() = default;
    std::unique_ptr<QFileDevice> m_dev;
    bool m_closed = false;
    bool m_writeError = false;
};

// Makes the data of an atomic writer durable, then replaces the target. Qt's own commit
// neither sees a buffer that failed to reach the disk nor a failed sync, so both are
// checked first; on any failure the temporary file goes and the target stays as it was.
[[nodiscard]] bool commitSaveFile(QSaveFile& file, bool writeError = false);

// Seam for tests: makes the device behind every atomic writer (a QSaveFile on the path by
// default), so a test can hand in one that fails on write or on flush. Null restores it.
void setSaveFileFactory(std::function<std::unique_ptr<QSaveFile>(const QString& path)> factory);
std::unique_ptr<QSaveFile> makeSaveFile(const QString& path);

// An atomic writer that never reaches past the name: the data goes to a new file beside it,
// held while written, which the commit renames onto the name itself, whatever is there (a
// link, a FIFO, a device node). Null when no file can be made beside it.
std::unique_ptr<QFileDevice> openNameReplacingFile(const String& path);

} // namespace fw
