#pragma once

#include "framework/Text.h"

#include <utility>
#include <vector>

namespace fw {

// A message's parts, already cleaned for the wire (no control characters in header texts,
// CRLF line ends in bodies), as the MIME plug-in renders them.
struct MimeDocument {
    struct Mailbox {
        String name; // may be empty
        String address;
    };
    struct Attachment {
        String name;
        String type;
        const String* data = nullptr;
    };
    Mailbox from;
    std::vector<Mailbox> to;
    std::vector<Mailbox> cc;
    String plain;
    String html; // empty: a plain text message
    std::vector<Attachment> attachments;
    std::vector<std::pair<String, String>> headers; // names checked, values cleaned
};

// The plug-in's one entry point: the message in MIME (without its Subject line), every line
// ended by CRLF.
using ComposeMime = void (*)(const MimeDocument& document, String& out);
constexpr const char* kComposeMimeSymbol = "lunavelt_compose_mime";
constexpr const char* kMimePlugInFile = "liblunavelt_mime.so";

} // namespace fw
