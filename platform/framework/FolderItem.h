#pragma once

#include "framework/RegularFile.h"
#include "framework/Text.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fw {

class BinaryStream;
class TextInputStream;
class TextOutputStream;
class Picture;

// A file or folder by path; it need not exist.
class FolderItem {
public:
    FolderItem() = default;
    explicit FolderItem(const String& nativePath);

    bool IsValid() const { return !m_path.empty(); }
    String NativePath() const { return m_path; }
    String POSIXPath() const { return m_path; }
    // The framework's absolute-path form: the POSIX path here.
    String AbsolutePath() const { return m_path; }
    String Name() const;
    bool Exists() const;
    // Something is at the name itself: a link counts, even one that leads nowhere or in a loop.
    bool Present() const;
    bool Directory() const;
    int64_t Length() const;

    // Entry of this folder. An empty, "." or ".." name or one holding '/' or NUL
    // gives an invalid item: names never leave their folder.
    FolderItem Child(const String& name) const;
    FolderItem Parent() const;

    bool CreateAsFolder() const; // false when it could not be created
    // Whether this user may create and replace files in this folder.
    bool IsWriteable() const;
    // Tests stand in for the system's answer (running as root, every folder is writeable).
    static void setWriteableHook(std::function<bool(const String& nativePath)> hook);
    bool Delete() const;

    // Binary stream replacing the file; written atomically when closed.
    std::unique_ptr<BinaryStream> CreateBinaryFile(const String& fileType) const;
    // Each reader names the largest file of its kind: a file over it, or anything but a
    // regular file (a FIFO, a device, a folder), is refused (null) and left as it is, without
    // waiting on it.
    std::unique_ptr<BinaryStream> OpenAsBinaryFile(bool readWrite, int64_t maxBytes) const;
    std::unique_ptr<TextInputStream> OpenAsTextFile(int64_t maxBytes) const;
    std::unique_ptr<TextOutputStream> CreateTextFile() const;
    std::shared_ptr<Picture> OpenAsPicture() const;

    // The program's own files (settings, favourites, records). Read, a link at the name is
    // refused like a FIFO or a device, unless `links` is ToRegularFile (the settings and the
    // favourites, which the user may keep elsewhere and link here): then a link that ends at a
    // regular file is read through; one that ends at nothing reads as no file (`why` Missing).
    // Written, the new file is renamed onto the name itself: a link, FIFO or device there is
    // replaced, never followed or written through; a folder there fails the write. With
    // ToRegularFile, a link that ends at a file its reader would take (within maxBytes), or at
    // no file in a folder that is there, is written through: the new file replaces the one at
    // its end, and the link stays.
    std::unique_ptr<BinaryStream> OpenOwnBinaryFile(int64_t maxBytes,
                                                    RegularFile::Links links = RegularFile::Links::Refuse,
                                                    RegularFile::Refusal* why = nullptr) const;
    std::unique_ptr<TextInputStream> OpenOwnTextFile(int64_t maxBytes,
                                                     RegularFile::Links links = RegularFile::Links::Refuse,
                                                     RegularFile::Refusal* why = nullptr) const;
    std::unique_ptr<BinaryStream> CreateOwnBinaryFile(RegularFile::Links links = RegularFile::Links::Refuse,
                                                      int64_t maxBytes = 0) const;
    std::unique_ptr<TextOutputStream> CreateOwnTextFile(RegularFile::Links links = RegularFile::Links::Refuse,
                                                        int64_t maxBytes = 0) const;
    // Where CreateOwn...File(ToRegularFile, maxBytes) writes: the end of a link here that it
    // writes through, else this item.
    FolderItem OwnFileWrittenAt(int64_t maxBytes) const;

    bool operator==(const FolderItem& o) const { return m_path == o.m_path; }

private:
    String m_path;
};

// Temporary files the program writes beside a target before renaming them over it are named
// ".<target>.lunavelt-<8 letters or digits>.tmp", a pattern no other program uses.
String temporarySiblingName(const String& targetName, uint32_t random);
bool isOwnTemporaryName(const String& name);
// Removes what an interrupted run left in the folder: files named by temporarySiblingName, and
// the "<name>.XXXXXX" files an atomic writer leaves beside each of savedNames. Nothing else, and
// never a file a live program holds (see HeldTemporaryFile): a plain file it can lock.
int removeStaleTemporaryFiles(const FolderItem& folder, const std::vector<String>& savedNames = {});

// The n-th name of a file in a folder that already holds one of its name, as file managers give
// it: "name 2.ext" (the extension is what follows the last dot; "name 2" without one).
String numberedName(const String& name, int n);
// Moves the file at `from` into the folder under `name`, or under the first numbered name that
// no file bears, never over another file. The path it took, or "" with errno set.
String moveToFreeName(const String& from, const String& folder, const String& name);

// The framework's special folders, under one rule. HOME counts when it is an absolute path other
// than the root; else the account's home from the password database, under the same rule. An
// XDG variable counts when it is such a path, else its default below that home. Where nothing
// counts the folder is invalid, and what needs it fails as a write fails: nothing is written at
// the root or in the working folder.
struct SpecialFolder {
    // The user's settings folder: $XDG_CONFIG_HOME, else ~/.config; made when missing.
    static FolderItem Preferences();
    // The user's data folder: $XDG_DATA_HOME, else ~/.local/share; made when missing.
    static FolderItem ApplicationData();
    // The desktop folder the toolkit knows (user-dirs.dirs), else ~/Desktop.
    static FolderItem Desktop();
    // $TMPDIR, else /tmp.
    static FolderItem Temporary();
    // The user's cache folder: $XDG_CACHE_HOME, else ~/.cache; made when missing.
    static FolderItem Caches();
    // The user's home; "" when there is none.
    static String Home();

    // Makes the environment say what these folders say, for the toolkit (QStandardPaths,
    // QDir::homePath, QDir::tempPath), the font configuration and child processes: a relative
    // XDG folder or TMPDIR is removed, HOME set to Home() (removed when there is none). Call it
    // before a second thread runs.
    static void settleEnvironment();
    // For tests: the home the password database gives the account ("" for none); nullopt for
    // the real one.
    static void setAccountHome(std::optional<String> home);
};

} // namespace fw
