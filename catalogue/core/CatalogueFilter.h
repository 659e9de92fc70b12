#pragma once

#include "catalogue/core/Catalogue.h"

#include <string_view>
#include <vector>

namespace catalogue {

// Which rows the list shows: records whose A text matches a and whose B text contains b; no
// A and no B show every record.
struct RowFilter {
    const TextColumn* A = nullptr;
    fw::String a;
    const TextColumn* B = nullptr;
    fw::String b;
};

// The filter for a category ("Tous": every one) and a search text ("": none).
RowFilter searchFilter(const Catalogue& c, const fw::String& category, const fw::String& search);

// The names of the rows, in catalogue order. With only A, `searching` says whether a is sought
// inside the A text or matched whole; with both, A is matched whole and b sought inside B.
// The views point into the catalogue: use them before it loads again.
std::vector<std::string_view> filterRows(const Catalogue& c, const RowFilter& f, bool searching);

} // namespace catalogue
