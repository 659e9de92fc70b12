/*
 * Backs each picture accessor with a cache slot. The slot enum and kEntries are both generated
 * from the same table in the same order, so slot i and entry i always describe the same picture.
 * An accessor calls load, which fills its slot once and then draws the mask. The picture comes
 * from a decode queue that decodeAhead attached, or else from the file in the Resources folder. A
 * slot that is already loaded is skipped by decodeAhead, so decoding ahead only helps before an
 * accessor's first call.
 */
#include "shell/Pictures.h"

#include "framework/Application.h"
#include "framework/FolderItem.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Holds at most one source at a time: the picture once loaded, or decoding with decodingIndex
// while a queued result waits; load drops decoding as it takes that result.
struct Slot {
    fw::PicturePtr picture;
    // where the picture is decoded ahead, and its place there
    std::shared_ptr<fw::PictureDecodeQueue> decoding;
    std::size_t decodingIndex = 0;
};

fw::FolderItem resourcesFolder()
{
    fw::Application* app = fw::Application::instance();
    if (!app)
        return fw::FolderItem();
    // For an executable at B/bin/app this yields B/Resources. With no Application instance, an
    // empty FolderItem comes back instead.
    return app->ExecutableFile().Parent().Parent().Child("Resources");
}

fw::FolderItem resourceFile(const char* file)
{
    const fw::FolderItem resources = resourcesFolder();
    if (!resources.IsValid())
        return fw::FolderItem();
    return resources.Child(file);
}

fw::PicturePtr load(Slot& slot, const char* file, fw::PicturePtr (*mask)())
{
    if (slot.picture)
        return slot.picture;
    // A decode that yields no picture leaves the slot empty with its queue dropped, so the next
    // call falls through to reading the file.
    if (slot.decoding) {
        slot.picture = slot.decoding->take(slot.decodingIndex);
        slot.decoding.reset();
    } else {
        const fw::FolderItem entry = resourceFile(file);
        if (!entry.IsValid())
            return nullptr;
        slot.picture = entry.OpenAsPicture();
    }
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

#define LUNAVELT_PICTURE_INDEX(name, file, mask) k_##name,
enum Index { LUNAVELT_PICTURES(LUNAVELT_PICTURE_INDEX) kPictureCount };
#undef LUNAVELT_PICTURE_INDEX

// Callers pass only values below kPictureCount, which decodeAhead and resetCacheForTests keep by
// looping up to it.
Slot& slotOf(Index i)
{
    // kept to the very end, like the windows that draw them
    static Slot* const slots = new Slot[kPictureCount];
    return slots[i];
}

} // namespace

#define LUNAVELT_DEFINE_PICTURE(name, file, mask)                                                                      \
    fw::PicturePtr name() { return load(slotOf(k_##name), file, mask); }
LUNAVELT_PICTURES(LUNAVELT_DEFINE_PICTURE)
#undef LUNAVELT_DEFINE_PICTURE

namespace {

struct Entry {
    const char* name;
    const char* file;
    fw::PicturePtr (*accessor)();
};

#define LUNAVELT_PICTURE_ENTRY(name, file, mask) {#name, file, &name},
const Entry kEntries[] = {LUNAVELT_PICTURES(LUNAVELT_PICTURE_ENTRY)};
#undef LUNAVELT_PICTURE_ENTRY

} // namespace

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

void decodeAhead(std::initializer_list<Accessor> accessors, int workers)
{
    std::vector<Slot*> slots;
    std::vector<fw::String> paths;
    for (Accessor accessor : accessors) {
        for (int i = 0; i < kPictureCount; ++i) {
            if (kEntries[i].accessor != accessor)
                continue;
            Slot& slot = slotOf(static_cast<Index>(i));
            // An accessor given twice, or one already loaded or queued, is skipped. For example,
            // decodeAhead({Star1, Star2, Star1}) queues Star1 at index 0 and Star2 at index 1. An
            // accessor absent from the table matches nothing, and a file that does not exist is
            // left for load to report.
            if (slot.picture || slot.decoding || std::find(slots.begin(), slots.end(), &slot) != slots.end())
                break;
            const fw::FolderItem entry = resourceFile(kEntries[i].file);
            if (entry.IsValid() && entry.Exists()) {
                slots.push_back(&slot);
                paths.push_back(entry.NativePath());
            }
            break;
        }
    }
    if (slots.empty())
        return;
    // slots and paths were pushed together, so slots[i] takes result i. Each slot keeps a share of
    // the queue until load takes its result.
    auto queue = std::make_shared<fw::PictureDecodeQueue>(std::move(paths), workers);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i]->decoding = queue;
        slots[i]->decodingIndex = i;
    }
}

void resetCacheForTests()
{
    for (int i = 0; i < kPictureCount; ++i) {
        slotOf(static_cast<Index>(i)).picture.reset();
        slotOf(static_cast<Index>(i)).decoding.reset();
    }
}

} // namespace pictures
