// The MIME rendering of a message, built as a plug-in: VMime and the libraries it pulls in are
// loaded when the first message is sent, not when the program starts.

#include "framework/MimeDocument.h"

#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/vmime.hpp>

#include <exception>
#include <mutex>
#include <string>

namespace {

using fw::MimeDocument;
using fw::String;

bool isAscii(const String& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

vmime::charset charsetOf(const String& s) { return isAscii(s) ? vmime::charsets::US_ASCII : vmime::charsets::UTF_8; }

vmime::shared_ptr<vmime::mailbox> mailboxOf(const MimeDocument::Mailbox& m)
{
    const vmime::emailAddress email(m.address);
    if (m.name.empty())
        return vmime::make_shared<vmime::mailbox>(email);
    return vmime::make_shared<vmime::mailbox>(vmime::text(m.name, vmime::charsets::UTF_8), email);
}

// The sender's domain, when it is one a message identifier may carry; else empty.
std::string domainOf(const String& address)
{
    const auto at = address.rfind('@');
    if (at == String::npos)
        return std::string();
    const std::string domain = address.substr(at + 1);
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos)
        return std::string();
    for (char c : domain)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return std::string();
    return domain;
}

void compose(const MimeDocument& doc, String& out)
{
    static std::once_flag once;
    std::call_once(once, [] { vmime::platform::setHandler<vmime::platforms::posix::posixHandler>(); });
    // sockets render on threads of their own; VMime's identifiers and factories are shared
    static std::mutex rendering;
    const std::lock_guard lock(rendering);

    vmime::messageBuilder mb;
    mb.setExpeditor(*mailboxOf(doc.from));
    for (const MimeDocument::Mailbox& m : doc.to)
        mb.getRecipients().appendAddress(mailboxOf(m));
    for (const MimeDocument::Mailbox& m : doc.cc)
        mb.getCopyRecipients().appendAddress(mailboxOf(m));

    if (doc.html.empty()) {
        mb.constructTextPart(vmime::mediaType(vmime::mediaTypes::TEXT, vmime::mediaTypes::TEXT_PLAIN));
        auto part = vmime::dynamicCast<vmime::plainTextPart>(mb.getTextPart());
        part->setCharset(vmime::charsets::UTF_8);
        part->setText(vmime::make_shared<vmime::stringContentHandler>(doc.plain));
    } else {
        mb.constructTextPart(vmime::mediaType(vmime::mediaTypes::TEXT, vmime::mediaTypes::TEXT_HTML));
        auto part = vmime::dynamicCast<vmime::htmlTextPart>(mb.getTextPart());
        part->setCharset(vmime::charsets::UTF_8);
        part->setText(vmime::make_shared<vmime::stringContentHandler>(doc.html));
        part->setPlainText(vmime::make_shared<vmime::stringContentHandler>(doc.plain));
    }

    for (const MimeDocument::Attachment& a : doc.attachments) {
        auto att = vmime::make_shared<vmime::defaultAttachment>(
            vmime::make_shared<vmime::stringContentHandler>(a.data ? *a.data : String()),
            vmime::encoding(vmime::encodingTypes::BASE64), vmime::mediaType(a.type), vmime::text(),
            vmime::word(a.name, charsetOf(a.name)));
        mb.appendAttachment(att);
    }

    vmime::shared_ptr<vmime::message> msg = mb.construct();
    vmime::shared_ptr<vmime::header> header = msg->getHeader();
    // the caller writes the subject itself
    header->removeAllFields(vmime::fields::SUBJECT);
    // receiving servers score mail without an identifier as spam; the sender's domain vouches
    // for it, the machine's name stands in when the sender gives none
    vmime::messageId id = vmime::messageId::generateId();
    const std::string domain = domainOf(doc.from.address);
    if (!domain.empty())
        id.setRight(domain);
    header->MessageId()->setValue(id);
    for (const auto& [name, value] : doc.headers) {
        auto field = vmime::headerFieldFactory::getInstance()->create(name);
        // one word for the whole text: split into words, runs of blanks would come back as one
        field->setValue(vmime::text(vmime::word(value, charsetOf(value))));
        header->appendField(field);
    }

    out.clear();
    vmime::utility::outputStreamStringAdapter os(out);
    msg->generate(os);
}

} // namespace

// Called from a socket's own thread: what VMime refuses to build (a message without a
// recipient) comes back empty, never as an exception that would end the program.
extern "C" __attribute__((visibility("default"))) void lunavelt_compose_mime(const MimeDocument& doc, String& out)
{
    try {
        compose(doc, out);
    } catch (const std::exception&) {
        out.clear();
    }
}
