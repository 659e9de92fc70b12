#pragma once

#include <QString>

#include <vector>

namespace fw {

// What a page from the network may ask of the layout. Qt lays out nested tables in time
// that doubles with every level, and deep nesting of any element in time that grows with
// its square, so a page of a few hundred bytes could hold the window for minutes.
struct HtmlBounds {
    int maxElements; // elements past this count are cut off, with everything after them
    int maxDepth; // elements nested deeper lose their tags and keep their content
    int maxTableDepth; // tables nested deeper are flattened: rows become lines
    int maxTables; // tables past this count are flattened too
    int maxSpan; // colspan and rowspan are held to this
    // Pictures past this count are cut off, with everything after them: Qt reads the pictures of
    // one paragraph in time that grows with the square of their count.
    int maxPictures;
    // What the page may make the view lay out as a whole, at the view's width; what would pass
    // either is cut off. Qt's layout of a paragraph never ends once it passes 8,388,607 pixels,
    // and takes seconds long before.
    double maxHeightPx;
    int maxLines;

    // A page to read (the help pages).
    static HtmlBounds page() { return {20000, 48, 6, 400, 64, 1000, 1'000'000, 50'000}; }
    // A page that frames a picture (the icon and screenshot views).
    static HtmlBounds picture() { return {2000, 32, 4, 40, 16, 100, 250'000, 10'000}; }

    // Lengths, in pixels, for both views: Qt lays out and draws a huge font or a huge box
    // in time that grows with its size, and stalls for good once the page is some millions
    // of pixels high (500 paragraphs at 50000px). The caps are what a view a few hundred
    // pixels wide can sensibly show, well past what a real page asks for.
    static constexpr double kFontPx = 96; // a heading of a few letters a line (72pt)
    static constexpr double kLineHeightPx = 144; // one and a half of the largest font
    static constexpr double kLineHeightFactor = 4; // unitless or as a percentage (400%)
    static constexpr double kSpacingPx = 48; // letter and word spacing: half the largest font
    static constexpr double kBoxPx = 200; // margins, paddings, indents, borders, cell spacing
    // Widths and heights: a screenshot at full size. A picture's are held together, so that
    // it keeps its proportions.
    static constexpr double kSizePx = 2000;
    static constexpr int kIndentLevels = 8; // Qt's own block and list indents, 40px a level
};

// The page with elements beyond the bounds flattened or cut and lengths held to the caps;
// scripts and styles are kept as text (a style's lengths held), comments dropped. Runs in
// time linear in the page.
QString boundHtml(const QString& html, const HtmlBounds& bounds);

// A piece of a page that Qt reads on its own: it opens again the elements open where the piece
// before it ends, after the page's styles, and closes what it leaves open.
struct HtmlPiece {
    // How its first block joins the last block of the pieces before it.
    enum class Join {
        First, // there is none
        SameBlock, // it goes on with that block
        NewBlock, // it is a block of its own
        LineBreak, // it goes on after a line break: a block of its own, with no space between
    };
    QString html;
    Join join;
};

// The bounded page in pieces that each cost Qt about as much to read and lay out as pieceCost
// characters of plain text (markup costs more), or twice that where the page gives no better
// place to cut: between blocks, or at a space in a block outside lists and tables. Pieces
// put together lay out as the page does, but for these: an element the cut falls in shows its
// margins there when it is no pre (a list starts again, a table becomes two), and a block longer
// than a quarter of pieceCost is broken into lines where it is cut.
std::vector<HtmlPiece> boundHtmlPieces(const QString& html, const HtmlBounds& bounds, int pieceCost);

} // namespace fw
