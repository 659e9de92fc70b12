// One catalogue load through the core, as a whole process: started, read, gone. cold_load.sh
// times it against cold_pugixml on the same file.

#include "catalogue/core/Catalogue.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cold_catalogue FILE\n");
        return 2;
    }
    catalogue::Catalogue c;
    const catalogue::ReadResult r = c.load(argv[1]);
    std::printf("%zu records\n", r.records);
    return r.isCatalogue() ? 0 : 1;
}
