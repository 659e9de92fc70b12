#pragma once

#include "framework/Text.h"

// The record the sheet describes, as the main window's labels show it.
struct SheetRecord {
    fw::String name, version, description, compatibility, platform, fileSize, rating, category, website;
};

// The mail's subject: the prefix of the language, the name, two blanks and the version.
fw::String TechnicalSheetSubject(const SheetRecord& r, bool english);
// The HTML 4.01 sheet, lines separated by CR. Record texts are escaped: markup characters
// and every character beyond ASCII become references, so the text reads the same whatever
// character set the reader assumes. Their line breaks stay as they are.
fw::String TechnicalSheetHTML(const SheetRecord& r, bool english);
fw::String htmlEscaped(const fw::String& s);
// The same for a text of several lines: each line break (CR, LF or CRLF) shows as one, a
// "<br>" followed by CR.
fw::String htmlEscapedLines(const fw::String& s);
