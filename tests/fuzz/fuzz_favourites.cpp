// The favourites reader on arbitrary files: no crash, leak or hang, whatever the file holds.

#include "catalogue/Mainwin.h"
#include "framework/FolderItem.h"
#include "fuzz/FuzzProgram.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzprogram::startOnce(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzprogram::writeFile(Mainwin::favouritesFile().NativePath(), data, size);
    Mainwin()->ListBoxFav->DeleteAllRows();
    Mainwin()->LoadFav();
    fuzzprogram::settle();
    return 0;
}
