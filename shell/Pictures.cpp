#include "shell/Pictures.h"

#include "framework/Application.h"
#include "framework/FolderItem.h"

#include <cstring>

namespace {

struct Slot {
    fw::PicturePtr picture;
};

fw::FolderItem resourcesFolder()
{
    fw::Application* app = fw::Application::instance();
    if (!app)
        return fw::FolderItem();
    return app->ExecutableFile().Parent().Parent().Child("Resources");
}

fw::PicturePtr load(Slot& slot, const char* file, fw::PicturePtr (*mask)())
{
    if (slot.picture)
        return slot.picture;
    const fw::FolderItem resources = resourcesFolder();
    if (!resources.IsValid())
        return nullptr;
    const fw::FolderItem entry = resources.Child(file);
    if (!entry.IsValid())
        return nullptr;
    slot.picture = entry.OpenAsPicture();
    if (slot.picture && mask) {
        // stored before the mask is drawn, and the mask drawn only on this load
        fw::PicturePtr m = slot.picture->Mask(true);
        fw::PicturePtr maskPicture = mask();
        const int w = maskPicture ? maskPicture->Width() : 0;
        const int h = maskPicture ? maskPicture->Height() : 0;
        m->graphics().DrawPicture(maskPicture, 0, 0, w, h, 0, 0, w, h);
    }
    return slot.picture;
}

std::vector<Slot*>& allSlots()
{
    static std::vector<Slot*> slots;
    return slots;
}

Slot& registered(Slot& slot)
{
    allSlots().push_back(&slot);
    return slot;
}

struct Entry {
    const char* name;
    const char* file;
};

#define LUNAVELT_PICTURE_ENTRY(name, file, mask) {#name, file},
const Entry kEntries[] = {LUNAVELT_PICTURES(LUNAVELT_PICTURE_ENTRY)};
#undef LUNAVELT_PICTURE_ENTRY

} // namespace

#define LUNAVELT_DEFINE_PICTURE(name, file, mask)                                                                      \
    fw::PicturePtr name()                                                                                              \
    {                                                                                                                  \
        static Slot& slot = registered(*new Slot());                                                                   \
        return load(slot, file, mask);                                                                                 \
    }
LUNAVELT_PICTURES(LUNAVELT_DEFINE_PICTURE)
#undef LUNAVELT_DEFINE_PICTURE

namespace pictures {

const char* fileNameOf(const char* itemName)
{
    for (const Entry& e : kEntries) {
        if (std::strcmp(e.name, itemName) == 0)
            return e.file;
    }
    return nullptr;
}

int itemCount() { return static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0])); }

void resetCacheForTests()
{
    for (Slot* s : allSlots())
        s->picture.reset();
}

} // namespace pictures
