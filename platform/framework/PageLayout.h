#pragma once

#include <QtGlobal>

class QTextDocument;

namespace fw {

// What a page may still lay out.
struct LayoutRoom {
    qreal height;
    int lines;
};

// Where a page stops fitting its room (the first position cut off, -1 when all of it fits),
// and what the part that fits takes.
struct LayoutFit {
    int cutAt = -1;
    int tableAt = -1; // a table cut between its rows, by its first position
    int rowsKept = 0;
    qreal height = 0;
    int lines = 0;
};

// Lays the page out `width` wide and cuts off what would pass the room. It is laid out as
// pages taller than any room, so that Qt's layout ends: a page with no height is laid out as
// one page 8,388,607 pixels high (QFIXED_MAX), and Qt moves a line that would cross that
// page's bottom to the next page, which for that page is no move: the line is placed there
// again for ever.
LayoutFit fitLayout(QTextDocument& doc, qreal width, const LayoutRoom& room);

// Cuts a page with the same text as the one fitted where the fit says.
void applyFit(QTextDocument& doc, const LayoutFit& fit);

} // namespace fw
