#pragma once
// The document sections of an exchange file's bytes, found, read and made ready to be stored, in
// the file's order, on a thread of their own.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "rubdocs/exchange1c/exchange1c_lines.h"
#include "rubdocs/exchange1c/exchange1c_section.h"

namespace lv::rubdocs::ex1c {

// The sections are found and read in the bytes as they are (the page `cp` maps every byte to a
// character of its own, so a line is the marker, or a key is a target's, exactly when its bytes
// are the marker's or the key's), and only the values that fill a target are decoded.
//
// That work is done on a thread of its own, a batch of sections ahead of the caller: meanwhile
// the caller reads the keys of the table's rows and stores the sections before, and the load
// takes about the longer of the two, not their sum. Where no thread can be made, each batch is
// made when it is asked for.
class SectionFeed {
  public:
    SectionFeed(std::string_view bytes, CodePage cp, const std::string& account);
    ~SectionFeed() { stop(); }
    SectionFeed(const SectionFeed&) = delete;
    SectionFeed& operator=(const SectionFeed&) = delete;

    void start();

    // The next section, valid until the next call; null after the last. Throws what reading
    // the sections threw.
    const PreparedSection* next();

  private:
    static constexpr std::size_t kBatch = 64;  // sections handed over at once
    // Made and not yet taken, at most: 8,192 sections, a few kilobytes each, which is about what
    // is read while the keys of a table of 100,000 rows are. A larger file waits for the rows.
    static constexpr std::size_t kAheadBatches = 128;

    // Reads up to kBatch more sections into `batch`; false when it found none, the bytes being
    // at their end.
    bool makeBatch(std::vector<PreparedSection>& batch);
    void run();
    void stop();

    // The reading's own, touched only by the thread that reads (or by next() without one).
    std::string_view bytes_;
    CodePage cp_;
    const std::string& account_;
    const std::string open_;
    const std::string close_;
    OtherKeys others_;
    ExchangeLineReader reader_;
    std::vector<std::string_view> lines_;  // of one section, the room kept for the next

    // The caller's.
    std::vector<PreparedSection> current_;
    std::size_t at_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<PreparedSection>> ready_;  // guarded by mutex_
    bool finished_ = false;                           // guarded by mutex_ with a thread
    bool stop_ = false;                               // guarded by mutex_
    std::exception_ptr error_;                        // guarded by mutex_
    std::thread thread_;
};

}  // namespace lv::rubdocs::ex1c
