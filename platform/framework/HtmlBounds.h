#pragma once

#include <QString>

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

} // namespace fw
