#pragma once

#include "framework/FolderItem.h"
#include "framework/InternetHeaders.h"
#include "framework/Text.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fw {

class RegularFile;

// One file carried by a message. LoadFromFile takes the item's name and opens its file at once,
// without blocking; the bytes are read when the message is sent, on a thread of the socket's
// (ReadFile), so a large file never stops the window. An item that is nil loads nothing; one
// that does not exist leaves the attachment empty, under the item's name. A file that is there
// but cannot be sent whole (a folder, a FIFO or a device, larger than a message carries, not
// readable, or changed while it was read) leaves the attachment with a problem: a message that
// carries it is never sent.
class EmailAttachment {
public:
    enum class Problem {
        None,
        Folder,
        NotRegular, // a FIFO, a socket, a device, links in a loop
        TooLarge, // over kMaxBytes
        NotAllowed, // no right to read it
        Unreadable, // an error of the disk or the file system
        Changed, // its size changed while it was read
    };

    // The most bytes a file may hold to be attached: its message, in base64 with the rest,
    // stays under 25 MB, which common mail servers take (aiosmtpd's default is 32 MiB).
    static constexpr int64_t kMaxBytes = int64_t{16} << 20;

    String Name;
    String MIMEType = "application/octet-stream";
    void LoadFromFile(const FolderItem* item);
    // Reads the file LoadFromFile opened, whole, on the calling thread; true at once when there
    // is none to read. False when it cannot be read whole (problem() says why).
    bool ReadFile();
    const String& Data() const { return m_data; }
    void setData(const String& bytes);
    bool Complete() const { return m_problem == Problem::None; }
    // A file opened and not read yet.
    bool Pending() const { return m_file != nullptr; }
    Problem problem() const { return m_problem; }
    // The path of the file LoadFromFile was given; empty for data set directly.
    const String& Path() const { return m_path; }
    // What LoadFromFile would find wrong with the item's file, without reading it: None for a
    // file it can attach, or for one that is not there.
    static Problem check(const FolderItem& item);

private:
    String m_data;
    String m_path;
    std::shared_ptr<const RegularFile> m_file;
    Problem m_problem = Problem::None;
};
using EmailAttachmentPtr = std::shared_ptr<EmailAttachment>;

// A message as the SMTP socket sends it. Texts are kept as the program gave them; whatever
// could break out of a header or an SMTP command (CR, LF and the other control characters)
// is taken out when the message is rendered, so no field can add a header or a command.
class EmailMessage {
public:
    String FromAddress;
    String Subject;
    String BodyPlainText; // lines separated by CR, LF or CRLF
    String BodyHTML;
    InternetHeaders Headers;
    std::vector<EmailAttachmentPtr> Attachments;

    // Adds one address ("a@b" or "Name <a@b>"); commas are taken out of it, and an entry
    // that holds nothing but blanks and control characters is skipped.
    void AddRecipient(const String& address);
    void AddCCRecipient(const String& address);

    const std::vector<String>& Recipients() const { return m_to; }
    const std::vector<String>& CCRecipients() const { return m_cc; }

    // The addr-spec of an entry, for MAIL FROM and RCPT TO: no control characters, no brackets.
    static String envelopeAddress(const String& entry);
    // Every envelope recipient (To, then CC), in order.
    std::vector<String> envelopeRecipients() const;
    // The whole message in MIME, every line ended by CRLF. Empty when the MIME plug-in cannot
    // be loaded, the message has no recipient, or an attachment is incomplete or not read yet.
    String Source() const;
    // The MIME plug-in can be opened: messages can be rendered.
    static bool CanRender();
    // No attachment has a problem (those not read yet may still find one).
    bool Complete() const;
    // Reads every attachment's file not read yet, on the calling thread; false when one cannot
    // be read whole.
    bool ReadAttachments();

private:
    std::vector<String> m_to;
    std::vector<String> m_cc;
};
using EmailMessagePtr = std::shared_ptr<EmailMessage>;

// The item of a path in the framework's absolute-path form (mode 0) or POSIX form (mode 3):
// both are the POSIX path here.
FolderItem GetFolderItem(const String& path, int pathMode = 0);

} // namespace fw
