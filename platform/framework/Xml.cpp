/*
 * Reads XML through pugixml and hands out nodes by position. XmlNode holds a raw pugi node pointer
 * and a map, shared with its XmlDocument, from each node to the list of its children. That list is
 * built the first time a position other than 0 is asked, then reused, so reading children by index
 * does not walk the sibling chain from the start each time. XmlDocument owns the parsed tree and
 * the map, and empties the map on each load.
 */
#include "framework/Xml.h"

#include <pugixml.hpp>

namespace fw {

namespace {
// an element whose only content is blanks keeps them as its text; blanks between elements are no node
constexpr unsigned kParse = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata_single;

pugi::xml_node node(void* p) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(p)); }
} // namespace

const std::vector<void*>& XmlNode::children() const
{
    // try_emplace adds an empty list only on the first ask for this node, and the list is filled
    // then; later asks return the stored list.
    auto [it, added] = m_index->try_emplace(m_node);
    if (added) {
        for (pugi::xml_node c = node(m_node).first_child(); c; c = c.next_sibling())
            it->second.push_back(c.internal_object());
    }
    return it->second;
}

int XmlNode::ChildCount() const { return m_node ? static_cast<int>(children().size()) : 0; }

XmlNode XmlNode::Child(int index) const
{
    if (!m_node || index < 0)
        return XmlNode();
    // the first child is asked of nearly every element: no index for it
    if (index == 0) {
        pugi::xml_node first = node(m_node).first_child();
        return first ? XmlNode(first.internal_object(), m_index) : XmlNode();
    }
    const auto& list = children();
    if (index >= static_cast<int>(list.size()))
        return XmlNode();
    return XmlNode(list[static_cast<std::size_t>(index)], m_index);
}

String XmlNode::Name() const { return m_node ? node(m_node).name() : ""; }
String XmlNode::Value() const { return m_node ? node(m_node).value() : ""; }

XmlDocument::XmlDocument()
    : m_doc(std::make_unique<pugi::xml_document>())
    , m_index(std::make_shared<XmlNode::ChildIndex>())
{ }

XmlDocument::~XmlDocument() = default;

bool XmlDocument::LoadFile(const FolderItem& file)
{
    // Emptied before anything else, even when the load then fails: the lists of the former tree
    // are keyed by pointers to nodes that are gone.
    m_index->clear();
    if (!file.IsValid())
        return false;
    return m_doc->load_file(file.NativePath().c_str(), kParse);
}

bool XmlDocument::LoadString(const String& xml)
{
    m_index->clear();
    return m_doc->load_buffer(xml.data(), xml.size(), kParse);
}

XmlNode XmlDocument::DocumentElement() const
{
    pugi::xml_node root = m_doc->document_element();
    return root ? XmlNode(root.internal_object(), m_index) : XmlNode();
}

} // namespace fw
