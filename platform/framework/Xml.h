#pragma once

#include "framework/FolderItem.h"
#include "framework/Text.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace fw {

class XmlDocument;

// A node of a parsed document. Child positions count every node kind (comments
// and processing instructions included); whitespace-only text between elements is not a
// node, but the blanks that are an element's only content are its text.
class XmlNode {
public:
    XmlNode() = default;
    bool IsNull() const { return m_node == nullptr; }
    explicit operator bool() const { return !IsNull(); }

    int ChildCount() const;
    XmlNode Child(int index) const; // null node when out of range
    XmlNode FirstChild() const { return Child(0); }
    String Name() const;
    // An element's value is ""; a text node's, comment's or PI's is its content.
    String Value() const;

    // Children listed once per node, so reading by position stays linear.
    using ChildIndex = std::unordered_map<void*, std::vector<void*>>;

private:
    friend class XmlDocument;
    XmlNode(void* node, std::shared_ptr<ChildIndex> index)
        : m_node(node)
        , m_index(std::move(index))
    { }
    const std::vector<void*>& children() const;
    void* m_node = nullptr; // pugi::xml_node_struct
    std::shared_ptr<ChildIndex> m_index;
};

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    // False when the file cannot be read or is not well-formed.
    bool LoadFile(const FolderItem& file);
    bool LoadString(const String& xml);
    XmlNode DocumentElement() const;

private:
    std::unique_ptr<pugi::xml_document> m_doc;
    std::shared_ptr<XmlNode::ChildIndex> m_index;
};

} // namespace fw
