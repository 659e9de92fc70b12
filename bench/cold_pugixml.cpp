// The floor for cold_catalogue: pugixml's load_file once, with the options the catalogue's
// reading rules match, as a whole process.

#include <pugixml.hpp>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cold_pugixml FILE\n");
        return 2;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result ok =
        doc.load_file(argv[1], pugi::parse_default | pugi::parse_comments | pugi::parse_pi);
    std::printf("%s\n", ok.description());
    return ok && doc.document_element() ? 0 : 1;
}
