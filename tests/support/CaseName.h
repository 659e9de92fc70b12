#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

// A table row's words as a test name: letters and digits stay, every other run becomes one
// underscore (GoogleTest takes nothing else), so ctest -R can pick a row by what it says.
inline std::string caseName(std::string_view words)
{
    std::string name;
    for (const char ch : words) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80 && std::isalnum(c))
            name += ch;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// Names each row of a parameterised suite after its `what`.
struct NameFromWhat {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return caseName(info.param.what);
    }
};
