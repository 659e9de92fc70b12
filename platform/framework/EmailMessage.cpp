/*
 * Builds an outgoing mail message as text. Recipients are kept as given and split into display
 * name and address only when needed. Attachments are opened when loaded and read later by
 * ReadAttachments, with a problem code that records why a file cannot go. Source hands the
 * mailboxes, bodies, attachment bytes and valid extra headers to a MIME composer taken from a
 * plug-in, then puts its own Subject line in front. It returns empty when the plug-in is missing,
 * an attachment is incomplete or pending, or the composer produced nothing.
 */
#include "framework/EmailMessage.h"

#include "framework/Application.h"
#include "framework/MimeDocument.h"
#include "framework/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <sys/stat.h>

namespace fw {

namespace {

// The MIME plug-in, opened on the first message; null when it cannot be loaded.
ComposeMime mimeComposer()
{
    // A static local, so the plug-in lookup runs once and a failed lookup stays null for the run.
    static const auto found =
        reinterpret_cast<ComposeMime>(Application::plugInSymbol(kMimePlugInFile, kComposeMimeSymbol));
    return found;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A header value: each run of control characters becomes one blank, so no CR or LF survives.
String headerText(const String& s)
{
    String out;
    out.reserve(s.size());
    // A run of controls gives one blank: "a\r\n\tb" becomes "a b".
    bool inRun = false;
    for (char ch : s) {
        if (isControl(static_cast<unsigned char>(ch))) {
            if (!inRun)
                out += ' ';
            inRun = true;
        } else {
            out += ch;
            inRun = false;
        }
    }
    return out;
}

String trimmed(const String& s)
{
    const auto a = s.find_first_not_of(" \t");
    if (a == String::npos)
        return String();
    // For " \tab c " the result is "ab c"; a string of blanks and tabs only gives empty.
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Text bodies travel with CRLF; the program's own line separator is CR.
String crlfLines(const String& s)
{
    String out;
    out.reserve(s.size() + s.size() / 16);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // CR, LF and CRLF each become one CRLF, so "a\r\nb\rc" gives "a\r\nb\r\nc".
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool isAscii(const String& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// "Name <a@b>" or "a@b"
void splitEntry(const String& entry, String& name, String& address)
{
    const String e = trimmed(headerText(entry));
    // rfind takes the last '<', so a name that itself holds '<' still yields the final bracketed
    // address. For "\"Ann\" <a@b>" the name is Ann and the address a@b; with no '>' after the '<',
    // the whole entry is the address.
    const auto open = e.rfind('<');
    const auto close = open == String::npos ? String::npos : e.find('>', open);
    if (open != String::npos && close != String::npos) {
        name = trimmed(e.substr(0, open));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        address = trimmed(e.substr(open + 1, close - open - 1));
    } else {
        name.clear();
        address = e;
    }
}

MimeDocument::Mailbox mailboxOf(const String& entry)
{
    String name, address;
    splitEntry(entry, name, address);
    return {name, EmailMessage::envelopeAddress(address)};
}

// The subject exactly as given: VMime's words would drop a trailing blank and merge runs of
// blanks, so anything beyond plain short ASCII goes as base64 encoded-words.
String subjectField(const String& s)
{
    // "Hello" stays as it is; "Hi  there", "Hi " or anything over 70 bytes or with non-ASCII goes
    // encoded.
    const bool plain = isAscii(s) && s.size() <= 70 && s.find("  ") == String::npos &&
        (s.empty() || (s.front() != ' ' && s.back() != ' ')) && s.find("=?") == String::npos;
    if (plain)
        return s;
    static const char* const b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto base64 = [](const String& in) {
        String out;
        for (std::size_t i = 0; i < in.size(); i += 3) {
            // Each group of three input bytes makes four output characters; a final group of two
            // gives three characters and one '=', a final group of one gives two and "==".
            uint32_t n = static_cast<unsigned char>(in[i]) << 16;
            if (i + 1 < in.size())
                n |= static_cast<unsigned char>(in[i + 1]) << 8;
            if (i + 2 < in.size())
                n |= static_cast<unsigned char>(in[i + 2]);
            out += b64[(n >> 18) & 63];
            out += b64[(n >> 12) & 63];
            out += i + 1 < in.size() ? b64[(n >> 6) & 63] : '=';
            out += i + 2 < in.size() ? b64[n & 63] : '=';
        }
        return out;
    };
    String out;
    std::size_t i = 0;
    while (i < s.size()) {
        // at most 45 bytes a word, never cutting a character
        std::size_t end = std::min(s.size(), i + 45);
        // Backs off while the byte at end is a UTF-8 continuation byte, so the cut lands on the
        // start of a character; end > i keeps it from going back past the word's start.
        while (end < s.size() && end > i && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
            --end;
        // Each word after the first starts on a folded line: CRLF, then a blank.
        if (!out.empty())
            out += "\r\n ";
        out += "=?utf-8?B?" + base64(s.substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

// A header name is a token of printable characters without a colon.
bool isHeaderName(const String& name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Blanks, controls, bytes from 0x7F up and ':' are refused: "X-Tag" passes, "X Tag" and
        // "Subject:" fail.
        if (u <= 0x20 || u >= 0x7F || c == ':')
            return false;
    }
    return true;
}

void addEntry(std::vector<String>& list, const String& address)
{
    String entry;
    // Commas are dropped, so one entry cannot read as two recipients once placed in an address
    // list.
    for (char c : address)
        if (c != ',')
            entry += c;
    // an empty entry names nobody: it is skipped rather than sent as an empty recipient
    if (!trimmed(headerText(entry)).empty())
        list.push_back(entry);
}

} // namespace

namespace {

EmailAttachment::Problem problemOf(const RegularFile& file, int error, const FolderItem& item)
{
    switch (file.refusal()) {
    case RegularFile::Refusal::None:
    // Success and a missing file both map to None.
    case RegularFile::Refusal::Missing:
        return EmailAttachment::Problem::None;
    case RegularFile::Refusal::NotRegular:
        return item.Directory() ? EmailAttachment::Problem::Folder : EmailAttachment::Problem::NotRegular;
    case RegularFile::Refusal::TooLarge:
        return EmailAttachment::Problem::TooLarge;
    case RegularFile::Refusal::Unreadable:
        break;
    }
    // Among unreadable files, a permission error from the open is told apart from any other
    // failure.
    return error == EACCES || error == EPERM ? EmailAttachment::Problem::NotAllowed
                                             : EmailAttachment::Problem::Unreadable;
}

} // namespace

EmailAttachment::Problem EmailAttachment::check(const FolderItem& item)
{
    if (!item.IsValid())
        return Problem::None;
    const RegularFile file = RegularFile::open(item.NativePath(), kMaxBytes);
    // errno is read straight after the open, before another call can change it.
    const int error = errno;
    return problemOf(file, error, item);
}

void EmailAttachment::LoadFromFile(const FolderItem* item)
{
    // Each load starts from nothing, so a null or invalid item leaves no data, no open file and no
    // problem.
    m_data.clear();
    m_file.reset();
    m_problem = Problem::None;
    if (!item || !item->IsValid())
        return;
    // a file gone since it was dropped still goes, empty, under its own name
    Name = item->Name();
    m_path = item->NativePath();
    RegularFile file = RegularFile::open(m_path, kMaxBytes);
    const int error = errno;
    m_problem = problemOf(file, error, *item);
    if (file)
        m_file = std::make_shared<const RegularFile>(std::move(file));
}

bool EmailAttachment::ReadFile()
{
    // With no file held (never loaded, already read, or replaced by setData), the result is
    // whatever Complete reports.
    if (!m_file)
        return Complete();
    // Moving the file out means a second call does not read again, and a failed read leaves no
    // file to retry.
    const std::shared_ptr<const RegularFile> file = std::move(m_file);
    // The buffer is sized from the size seen at open.
    String bytes(static_cast<std::size_t>(file->size()), '\0');
    const int64_t got = file->readInto(bytes.data(), bytes.size());
    if (got < 0) {
        m_problem = Problem::Unreadable;
        return false;
    }
    // the file as it was opened: one cut or grown meanwhile would go as neither
    struct stat now;
    // The read count and a fresh fstat must both match the opened size; a short read or a size
    // that differs now marks the attachment Changed and keeps no data.
    if (got != file->size() || ::fstat(file->fd(), &now) != 0 || now.st_size != file->size()) {
        m_problem = Problem::Changed;
        return false;
    }
    m_data = std::move(bytes);
    return true;
}

void EmailAttachment::setData(const String& bytes)
{
    m_data = bytes;
    // The given bytes replace any file held open and clear the problem.
    m_file.reset();
    m_problem = Problem::None;
}

bool EmailMessage::Complete() const
{
    // Null attachments count as complete.
    return std::all_of(Attachments.begin(), Attachments.end(),
                       [](const EmailAttachmentPtr& a) { return !a || a->Complete(); });
}

bool EmailMessage::ReadAttachments()
{
    // Every attachment is read even after one fails, so each records its own problem.
    bool whole = true;
    for (const EmailAttachmentPtr& a : Attachments)
        if (a && !a->ReadFile())
            whole = false;
    return whole;
}

void EmailMessage::AddRecipient(const String& address) { addEntry(m_to, address); }
void EmailMessage::AddCCRecipient(const String& address) { addEntry(m_cc, address); }

String EmailMessage::envelopeAddress(const String& entry)
{
    String name, address;
    splitEntry(entry, name, address);
    String out;
    for (char c : address) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!isControl(u) && c != '<' && c != '>')
            out += c;
    }
    // "Ann <a@b>" gives "a@b"; control characters and stray angle brackets are removed.
    return trimmed(out);
}

std::vector<String> EmailMessage::envelopeRecipients() const
{
    std::vector<String> out;
    // To first, then CC, each reduced to its bare address.
    for (const auto* list : {&m_to, &m_cc})
        for (const String& e : *list)
            out.push_back(envelopeAddress(e));
    return out;
}

bool EmailMessage::CanRender() { return mimeComposer() != nullptr; }

String EmailMessage::Source() const
{
    const ComposeMime compose = mimeComposer();
    if (!compose || !Complete() || std::any_of(Attachments.begin(), Attachments.end(), [](const EmailAttachmentPtr& a) {
            return a && a->Pending();
        }))
        return String();
    MimeDocument doc;
    doc.from = mailboxOf(FromAddress);
    for (const String& e : m_to)
        doc.to.push_back(mailboxOf(e));
    for (const String& e : m_cc)
        doc.cc.push_back(mailboxOf(e));
    doc.plain = crlfLines(BodyPlainText);
    if (!BodyHTML.empty())
        doc.html = crlfLines(BodyHTML);
    for (const EmailAttachmentPtr& a : Attachments) {
        // The name is flattened to one line; the data goes by address, so the message must outlive
        // the compose call.
        if (a)
            doc.attachments.push_back({headerText(a->Name), a->MIMEType, &a->Data()});
    }
    for (int32_t i = 0; i < Headers.Count(); ++i) {
        const String name = Headers.Name(i);
        // Headers whose names are not valid tokens are left out without notice; their values are
        // flattened to one line.
        if (isHeaderName(name))
            doc.headers.emplace_back(name, headerText(Headers.Value(i)));
    }
    String out;
    compose(doc, out);
    if (out.empty())
        return String();
    // The subject is flattened before it is encoded, so its control characters become blanks, and
    // it goes ahead of everything the composer wrote.
    return "Subject: " + subjectField(headerText(Subject)) + "\r\n" + out;
}

FolderItem GetFolderItem(const String& path, int) { return FolderItem(path); }

} // namespace fw
