// The catalogue reader on arbitrary files: no crash, leak or hang, whatever the file holds.

#include "catalogue/Mainwin.h"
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
    fuzzprogram::settle();
    return 0;
}
