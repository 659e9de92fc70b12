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

    // A page to read (the help pages).
    static HtmlBounds page() { return {20000, 48, 6, 400, 64}; }
    // A page that frames a picture (the icon and screenshot views).
    static HtmlBounds picture() { return {2000, 32, 4, 40, 16}; }
};

// The page with elements beyond the bounds flattened or cut; scripts and styles are kept
// whole, comments dropped. Runs in time linear in the page.
QString boundHtml(const QString& html, const HtmlBounds& bounds);

} // namespace fw
