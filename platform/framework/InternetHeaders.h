#pragma once

#include "framework/Text.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace fw {

// Header lines of an HTTP response, in the order they came. Names are matched
// without regard to case; a name may occur more than once.
class InternetHeaders {
public:
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    // By position, from 0; "" outside the list.
    String Name(int32_t index) const;
    String Value(int32_t index) const;
    // First header of that name; "" when there is none.
    String Value(const String& name) const;

    void AppendHeader(const String& name, const String& value);
    void Clear() { m_entries.clear(); }

private:
    std::vector<std::pair<String, String>> m_entries;
};

} // namespace fw
