#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace catalogue {

// What the reader hands on, in file order, for the pairs of the catalogue's list.
class CatalogueSink {
public:
    virtual ~CatalogueSink() = default;
    virtual void onDate(std::string_view date) = 0;
    virtual void onRecord(std::string_view name, const std::array<std::string_view, 18>& fields) = 0;
};

// A file's bytes with the room the reader needs after them. The memory is not zero-filled: a
// load writes every byte once, from the file, and keeps the memory for the next one.
class ByteBlock {
public:
    // The reader's end marks after the last byte.
    static constexpr std::size_t kEndRoom = 2;

    ByteBlock() = default;
    ~ByteBlock() { release(); }
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;

    char* data() { return m_data; }
    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // Room for n bytes, their contents unset.
    char* resize(std::size_t n);
    void assign(std::string_view bytes);
    void release();
    void swap(ByteBlock& other) noexcept;

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_mapped = false; // a mapping of large pages rather than a heap block
};

struct ReaderOutcome {
    bool wellFormed = false; // read, well-formed, with a top element
    bool faulty = true; // the walk over the list stopped at a fault, or found no list
};

// One pass over a catalogue file's bytes, decoding the texts in place: every view handed to the
// sink points into `bytes`. The texts of the top element's first child are read as key/value
// pairs by position (comments and processing instructions count as nodes; blanks between
// elements do not, but an element whose only content is blanks keeps them as its text); the
// walk stops at the first fault. The sink hears of records before the whole file is checked:
// a caller keeps them only when the outcome is well-formed.
ReaderOutcome readCatalogue(ByteBlock& bytes, CatalogueSink& sink);
ReaderOutcome readCatalogue(std::string& bytes, CatalogueSink& sink);

} // namespace catalogue
