// The catalogue reader on arbitrary files: no crash, leak or hang, whatever the file holds.

#include "catalogue/Mainwin.h"
#include "catalogue/core/Catalogue.h"
#include "framework/FolderItem.h"
#include "fuzz/FuzzProgram.h"

#include <string>

namespace {
std::string g_path;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzprogram::startOnce(argc, argv);
    g_path = Mainwin::bundledCatalogueFile().Parent().Child("fuzzed.xml").NativePath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzprogram::writeFile(g_path, data, size);
    Mainwin()->ParseBDD(fw::FolderItem(g_path));
    // the update's check reads into a block of the file's size: a read past the end shows at
    // every size, where the load's block kept from a larger file hides it
    (void)catalogue::Catalogue::check(g_path);
    fuzzprogram::settle();
    return 0;
}
