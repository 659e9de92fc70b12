#pragma once

#include "framework/Text.h"

#include <cstdint>
#include <memory>

class QFileDevice;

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

    // Closes; for an atomic writer, commits. False when the file could not be written.
    bool Close();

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
    String ReadLine();   // without its line end (LF, CRLF or CR)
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
    bool Close();
    static std::unique_ptr<TextOutputStream> fromDevice(std::unique_ptr<QFileDevice> dev);

private:
    TextOutputStream() = default;
    std::unique_ptr<QFileDevice> m_dev;
    bool m_closed = false;
    bool m_writeError = false;
};

} // namespace fw
