/*
 * Turns a category and a search text into a RowFilter and applies it, returning the names of
 * matching records in catalogue order. A category alone must match Cat whole, and a search alone
 * is sought within Names. With both, Cat must match whole and Names must contain the search. With
 * neither, the filter is empty and keeps every row.
 */
#include "catalogue/core/CatalogueFilter.h"

namespace catalogue {

RowFilter searchFilter(const Catalogue& c, const fw::String& category, const fw::String& search)
{
    const bool all = fw::textEquals(category, "Tous");
    if (!all && !search.empty())
        return {&c.Cat, category, &c.Names, search};
    if (all && !search.empty())
        return {&c.Names, search, nullptr, ""};
    if (!all && search.empty())
        return {&c.Cat, category, nullptr, ""};
    return {};
}

std::vector<std::string_view> filterRows(const Catalogue& c, const RowFilter& f, bool searching)
{
    std::vector<std::string_view> rows;
    const std::size_t n = c.Names.size();
    if (f.a.empty() && f.b.empty()) {
        rows.assign(c.Names.begin(), c.Names.end());
    } else if (!f.a.empty() && f.b.empty() && f.A && f.A->size() >= n) {
        const fw::TextMatch match(f.a);
        for (std::size_t i = 0; i < n; ++i) {
            if (searching ? match.within(f.A->view(i)) : match.equals(f.A->view(i)))
                rows.push_back(c.Names.view(i));
        }
    } else if (!f.a.empty() && !f.b.empty() && f.A && f.B && f.A->size() >= n && f.B->size() >= n) {
        const fw::TextMatch whole(f.a);
        const fw::TextMatch part(f.b);
        for (std::size_t i = 0; i < n; ++i) {
            if (whole.equals(f.A->view(i)) && part.within(f.B->view(i)))
                rows.push_back(c.Names.view(i));
        }
    }
    return rows;
}

} // namespace catalogue
