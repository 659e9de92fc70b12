/*
 * Fits a rich-text page into a room of a given height and line count. fitLayout lays the whole
 * document out on one very tall page, then walks the root frame's top-level blocks and frames in
 * order, adding up their lines against the line cap and checking their bottoms against the room's
 * height less a reserve. The first item that does not fit gives the cut: inside a block between
 * lines, inside a table between rows, or before the item. applyFit then removes everything from
 * the cut to the end, and fitLayout measures the height that is left.
 */
#include "framework/PageLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>

namespace fw {

namespace {

// Taller than any room, far below Qt's limit.
constexpr qreal kPageHeight = 4 * 1024 * 1024;
// What a page adds below its last line: the document's margin and the last block's or
// table's margins, padding and border, each held to the caps.
constexpr qreal kBelowLastLine = 1024;

// Adds the line counts of the block holding `first` and of every later block that starts at or
// before `last`; a block with no layout counts zero.
int linesBetween(const QTextDocument& doc, int first, int last)
{
    int lines = 0;
    for (QTextBlock b = doc.findBlock(first); b.isValid() && b.position() <= last; b = b.next())
        lines += b.layout() ? b.layout()->lineCount() : 0;
    return lines;
}

// The rows of the table that fit, and their lines.
int rowsThatFit(const QTextDocument& doc, QTextTable& table, qreal bottom, int lines, int maxLines, int* linesKept)
{
    // Walks the rows from the top. A row's bottom is the lowest bottom among its cells' last
    // blocks, and the walk stops at the first row that would pass `bottom` or push the line total
    // past `maxLines`.
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    int rows = 0;
    for (; rows < table.rows(); ++rows) {
        qreal rowBottom = 0;
        int rowLines = 0;
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(rows, column);
            // A cell spanning several rows or columns is counted only at its own anchor, so its
            // lines are added once.
            if (cell.row() != rows || cell.column() != column)
                continue; // spanned from another cell
            rowLines += linesBetween(doc, cell.firstPosition(), cell.lastPosition());
            rowBottom = std::max(rowBottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom());
        }
        if (rowBottom > bottom || lines + rowLines > maxLines)
            break;
        lines += rowLines;
    }
    *linesKept = lines;
    return rows;
}

} // namespace

LayoutFit fitLayout(QTextDocument& doc, qreal width, const LayoutRoom& room)
{
    doc.setPageSize(QSizeF(width, kPageHeight));
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    // Forces the whole layout now, so that every bounding rectangle read below is final.
    layout->documentSize(); // the whole page laid out
    // For example, a room 5000 high lets lines end no lower than 3976.
    const qreal bottom = room.height - kBelowLastLine;
    LayoutFit fit;
    int lines = 0;
    bool afterBlock = false;
    for (QTextFrame::iterator it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            const int frameLines = linesBetween(doc, frame->firstPosition(), frame->lastPosition());
            if (layout->frameBoundingRect(frame).bottom() <= bottom && lines + frameLines <= room.lines) {
                lines += frameLines;
                afterBlock = false;
                continue;
            }
            auto* table = qobject_cast<QTextTable*>(frame);
            // rowsThatFit writes the new line total back into `lines`, including the rows it
            // keeps.
            const int rows = table ? rowsThatFit(doc, *table, bottom, lines, room.lines, &lines) : 0;
            if (rows > 0) {
                fit.tableAt = frame->firstPosition();
                fit.rowsKept = rows;
                // Everything after the table goes; the rows past the kept ones are dropped by
                // applyFit through tableAt and rowsKept.
                fit.cutAt = frame->lastPosition() + 1;
            } else {
                fit.cutAt = frame->firstPosition() - 1; // with the frame's own start
            }
            break;
        }
        const QTextBlock block = it.currentBlock();
        const QTextLayout* text = block.layout();
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.bottom() <= bottom && lines + text->lineCount() <= room.lines) {
            lines += text->lineCount();
            afterBlock = true;
            continue;
        }
        int kept = 0;
        // Keeps whole lines while the line cap allows and each line's bottom, measured from the
        // block's top, stays within the reserve.
        while (kept < text->lineCount() && lines + kept < room.lines &&
               rect.top() + text->lineAt(kept).rect().bottom() <= bottom)
            ++kept;
        lines += kept;
        if (kept == text->lineCount()) // its lines fit, what follows does not
            fit.cutAt = block.position() + block.length() - 1;
        else if (kept > 0)
            fit.cutAt = block.position() + text->lineAt(kept).textStart();
        else // the block goes whole, with the end of the one before it
            fit.cutAt = afterBlock ? block.position() - 1 : block.position();
        break;
    }
    fit.lines = lines;
    applyFit(doc, fit);
    // Measured after the cut, so the height is that of the part that stays.
    fit.height = layout->documentSize().height();
    return fit;
}

void applyFit(QTextDocument& doc, const LayoutFit& fit)
{
    // -1 means the whole page fits and nothing is removed.
    if (fit.cutAt < 0)
        return;
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    // The cut is clamped to the last valid position, and the selection runs to the end so that the
    // whole tail is removed.
    cursor.setPosition(std::min(fit.cutAt, doc.characterCount() - 1));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The text is cut first, then the table is found again by its first position, which the cut
    // did not move, and its extra rows are removed.
    if (fit.tableAt >= 0) {
        cursor.setPosition(fit.tableAt);
        if (QTextTable* table = cursor.currentTable(); table && table->rows() > fit.rowsKept)
            table->removeRows(fit.rowsKept, table->rows() - fit.rowsKept);
    }
    cursor.endEditBlock();
}

} // namespace fw
