/*
 * Builds catalogue text for tests. RecordXml holds a record's name and the field values a test may
 * vary. recordXml writes one record as a key followed by a dict of keyed string fields in the
 * fixed order of its values array. catalogueXml wraps any run of records and dateXml pairs in the
 * XML declaration and the outer plist and dict. Fields are told apart by their order, not by their
 * f0…f17 key names.
 */
#pragma once

#include <string>
#include <vector>

// Builds small catalogue files in the layout the program reads by position.
struct RecordXml {
    RecordXml(std::string n)
        : name(std::move(n))
    { }
    std::string name;
    std::string cat = "Jeux";
    std::string langAll = "non", langEn = "oui", langFr = "oui", langIt = "non";
    std::string mark = "4";
    std::string version = "1.0";
    std::string icon = "none";
    // With dropFields = 3 the loop runs while i < 15, so f15, f16 and f17 are left out and the
    // record holds fifteen pairs. Any value of 18 or more gives no fields at all.
    int dropFields = 0; // leaves out the last n key/value pairs
    // Comes before f0, so any node it holds moves every field one or more places along.
    std::string extraInside; // raw XML placed first inside the record element
};

inline std::string recordXml(const RecordXml& r)
{
    // Slots 1, 5 to 10, 10 and 16 come from the RecordXml. Slot 2 builds a link from the name. The
    // others are fixed texts.
    const std::string values[18] = {"Universal",
                                    r.cat,
                                    "https://example.org/" + r.name + ".dmg",
                                    "English text",
                                    "Texte français",
                                    r.icon,
                                    r.langAll,
                                    r.langEn,
                                    r.langFr,
                                    r.langIt,
                                    r.mark,
                                    "anything at all",
                                    "Mac OS X 10.5",
                                    "Aucune",
                                    "Aucun",
                                    "1,2 Mo",
                                    r.version,
                                    "https://example.org/"};
    std::string out = "<key>" + r.name + "</key><dict>" + r.extraInside;
    for (int i = 0; i < 18 - r.dropFields; ++i)
        out += "<key>f" + std::to_string(i) + "</key><string>" + values[i] + "</string>";
    return out + "</dict>";
}

inline std::string catalogueXml(const std::string& body)
{
    // The body is inserted as it is, without escaping, so callers pass ready-made markup.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
        "\n</dict>\n</plist>\n";
}

inline std::string dateXml(const std::string& key, const std::string& date)
{
    return "<key>" + key + "</key><string>" + date + "</string>";
}
