#pragma once

#include "framework/FolderItem.h"
#include "framework/InternetHeaders.h"
#include "framework/Text.h"

#include <memory>
#include <vector>

namespace fw {

// One file carried by a message. An item that is nil or does not exist loads nothing and
// leaves the attachment empty; a folder gives an empty attachment with the folder's name. A
// file that is there but cannot be read whole (too large for a message, unreadable, a FIFO or
// a device) leaves the attachment incomplete: a message that carries it is never sent.
class EmailAttachment {
public:
    String Name;
    String MIMEType = "application/octet-stream";
    void LoadFromFile(const FolderItem* item);
    const String& Data() const { return m_data; }
    void setData(const String& bytes)
    {
        m_data = bytes;
        m_complete = true;
    }
    bool Complete() const { return m_complete; }

private:
    String m_data;
    bool m_complete = true;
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
    // The whole message in MIME, every line ended by CRLF; empty when the MIME plug-in
    // cannot be loaded.
    // Empty when the message cannot be rendered, an incomplete attachment included.
    String Source() const;
    // Every attachment holds the whole of its file.
    bool Complete() const;

private:
    std::vector<String> m_to;
    std::vector<String> m_cc;
};
using EmailMessagePtr = std::shared_ptr<EmailMessage>;

// The item of a path in the framework's absolute-path form (mode 0) or POSIX form (mode 3):
// both are the POSIX path here.
FolderItem GetFolderItem(const String& path, int pathMode = 0);

} // namespace fw
