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

std::vector<fw::String> filterRows(const Catalogue& c, const RowFilter& f, bool searching)
{
    std::vector<fw::String> rows;
    const std::size_t n = c.Names.size();
    if (f.a.empty() && f.b.empty()) {
        rows.reserve(n);
        for (std::string_view name : c.Names)
            rows.emplace_back(name);
    } else if (!f.a.empty() && f.b.empty() && f.A && f.A->size() >= n) {
        const fw::TextMatch match(f.a);
        for (std::size_t i = 0; i < n; ++i) {
            if (searching ? match.within(f.A->view(i)) : match.equals(f.A->view(i)))
                rows.emplace_back(c.Names.view(i));
        }
    } else if (!f.a.empty() && !f.b.empty() && f.A && f.B && f.A->size() >= n && f.B->size() >= n) {
        const fw::TextMatch whole(f.a);
        const fw::TextMatch part(f.b);
        for (std::size_t i = 0; i < n; ++i) {
            if (whole.equals(f.A->view(i)) && part.within(f.B->view(i)))
                rows.emplace_back(c.Names.view(i));
        }
    }
    return rows;
}

} // namespace catalogue
