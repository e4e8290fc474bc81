/*
 * Reads document sections out of an exchange file's bytes, in batches of prepared sections.
 * start() tries to launch a worker that runs run(), making batches and queuing at most
 * kAheadBatches ahead under mutex_ and changed_; if no thread can be made, next() makes each batch
 * itself when asked. next() hands out one section at a time, returns null at the end and rethrows
 * the worker's error. stop() wakes and joins the worker.
 */
#include "rubdocs/exchange1c/exchange1c_feed.h"

#include <span>
#include <system_error>
#include <utility>

#include "rubdocs/exchange1c/exchange1c_keys.h"

namespace lv::rubdocs::ex1c {

SectionFeed::SectionFeed(std::string_view bytes, CodePage cp, const std::string& account)
    : bytes_(bytes),
      cp_(cp),
      account_(account),
      open_(fromUtf8(kSectionOpen, cp)),
      close_(fromUtf8(kSectionClose, cp)),
      others_(cp),
      reader_(bytes) {}

void SectionFeed::start() {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Made here, batch by batch, as next() asks.
    }
}

const PreparedSection* SectionFeed::next() {
    if (at_ < current_.size()) return &current_[at_++];
    current_.clear();
    at_ = 0;
    if (!thread_.joinable()) {
        // makeBatch returning false means no section was left; finished_ then keeps later calls
        // from reading on.
        if (!finished_) finished_ = !makeBatch(current_);
    } else {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
        if (!ready_.empty()) {
            current_ = std::move(ready_.front());
            ready_.pop_front();
            changed_.notify_all();
        } else if (error_) {
            std::rethrow_exception(error_);
        }
    }
    return at_ < current_.size() ? &current_[at_++] : nullptr;
}

bool SectionFeed::makeBatch(std::vector<PreparedSection>& batch) {
    SectionSpan span;
    while (batch.size() < kBatch) {
        // False with an empty batch is the end of the file; a partly filled batch is still given
        // out first.
        if (!nextDocumentSection(reader_, open_, close_, span)) return !batch.empty();
        splitExchangeLines(bytes_.substr(span.begin, span.end - span.begin), lines_);
        PreparedSection& section = batch.emplace_back();
        // Line numbers start after the section's opening line; endAt records the offset just past
        // the section.
        prepareSection(std::span<const std::string_view>(lines_), span.openLine + 1, cp_, others_,
                       account_, section);
        section.endAt = span.after;
    }
    return true;
}

void SectionFeed::run() {
    try {
        for (bool more = true; more;) {
            std::vector<PreparedSection> batch;
            batch.reserve(kBatch);
            more = makeBatch(batch);
            std::unique_lock lock(mutex_);
            // Waiting here bounds memory to kAheadBatches queued batches; stop_ ends the wait so
            // stop() can join.
            changed_.wait(lock, [this] { return ready_.size() < kAheadBatches || stop_; });
            if (stop_) return;
            if (!batch.empty()) ready_.push_back(std::move(batch));
            changed_.notify_all();
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        // finished_, set below, wakes next(), which then rethrows this.
        error_ = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void SectionFeed::stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

}  // namespace lv::rubdocs::ex1c
