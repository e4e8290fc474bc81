#include "platform/data/dataset.h"

#include <algorithm>
#include <utility>

#include "platform/base/error.h"

namespace lv::data {

std::int64_t Dataset::moveBy(std::int64_t n) {
    std::int64_t moved = 0;
    while (n > 0 && !eof()) {
        next();
        if (eof()) break;
        ++moved;
        --n;
    }
    while (n < 0 && !bof()) {
        prior();
        if (bof()) break;
        ++moved;
        ++n;
    }
    return moved;
}

int Dataset::fieldIndex(std::string_view name) const {
    const auto& defs = fieldDefs();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (equalNoCase(defs[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

int Dataset::requireField(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw Error(name_ + ": Поле '" + std::string(name) + "' не найдено");
    return i;
}

void Dataset::setIndexName(std::string_view name) {
    if (!name.empty()) throw Error(name_ + ": Индекс '" + std::string(name) + "' не найден");
}

ObserverConnection::ObserverConnection(ObserverConnection&& o) noexcept
    : dataset_(std::move(o.dataset_)), observer_(std::exchange(o.observer_, nullptr)) {}

ObserverConnection& ObserverConnection::operator=(ObserverConnection&& o) noexcept {
    if (this != &o) {
        disconnect();
        dataset_ = std::move(o.dataset_);
        observer_ = std::exchange(o.observer_, nullptr);
    }
    return *this;
}

void ObserverConnection::disconnect() noexcept {
    if (observer_ == nullptr) return;
    if (const std::shared_ptr<Dataset*> ds = dataset_.lock()) (*ds)->removeObserver(observer_);
    observer_ = nullptr;
    dataset_.reset();
}

ObserverConnection Dataset::addObserver(DatasetObserver* o) {
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) {
        observers_.push_back(o);
    }
    return ObserverConnection(self_, o);
}

void Dataset::removeObserver(DatasetObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void Dataset::enableControls() {
    if (controlsDisabled_ > 0 && --controlsDisabled_ == 0 && missedEvents_) {
        missedEvents_ = false;
        notify(DatasetEvent::DataChanged);
    }
}

void Dataset::setState(DatasetState s) {
    if (state_ == s) return;
    state_ = s;
    if (s == DatasetState::Inactive) {
        notify(DatasetEvent::Closed);
    } else {
        notify(DatasetEvent::StateChanged);
    }
}

void Dataset::notify(DatasetEvent ev) {
    if (ev == DatasetEvent::Scrolled && scrollsMuted_ > 0) return;
    if (controlsDisabled_ > 0) {
        missedEvents_ = true;
        return;
    }
    if (observers_.empty()) return;  // a table read or filled by code: every setValue comes here
    // An observer may remove itself while being told.
    auto copy = observers_;
    for (auto* o : copy) {
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) {
            o->datasetEvent(*this, ev);
        }
    }
}

ReadAside::ReadAside(Dataset& ds)
    : ds_(ds), start_(ds.bookmark()), atEof_(ds.eof()), atBof_(ds.bof()) {
    ++ds_.scrollsMuted_;
}

ReadAside::~ReadAside() {
    if (!done_) {
        try {
            comeBack();
        } catch (...) {
            // The reading failed already; its error is the one the caller hears.
            if (!done_) --ds_.scrollsMuted_;
        }
    }
}

bool ReadAside::comeBack() {
    bool back = true;
    if (start_ != kNoBookmark) {
        // At an end, the move to that end sets the flag again; another process may have added
        // a record beyond it meanwhile, and then the bookmark finds the way back.
        if (atEof_) {
            ds_.last();
        } else if (atBof_) {
            ds_.first();
        }
        if (ds_.bookmark() != start_) back = ds_.gotoBookmark(start_);
    }
    done_ = true;
    --ds_.scrollsMuted_;
    if (!back) ds_.notify(DatasetEvent::Scrolled);
    return back;
}

void closeQuietly(Dataset& ds) {
    try {
        if (ds.isOpen()) ds.close();
    } catch (const Error&) {
        // Closing after a failure: the failure is what gets reported.
    }
}

}  // namespace lv::data
