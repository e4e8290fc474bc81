#pragma once
// A table held exclusively for a scope: nobody else writes while it is rewritten.

#include <exception>

#include "platform/xbase/dbf_table.h"

namespace lv::core {

// Reopens the table exclusively; at the end of the scope closes it and gives it back its sharing
// mode. With ResetView it also goes back with no filter and without deleted rows showing, so a
// failure half-way leaves no view behind. Failures while closing are swallowed: when the scope
// ends on an error, that error is the one reported.
class ExclusiveHold {
  public:
    enum class OnRelease { KeepView, ResetView };

    explicit ExclusiveHold(xbase::DbfTable& t, OnRelease onRelease = OnRelease::KeepView)
        : t_(t), wasExclusive_(t.exclusive()), resetView_(onRelease == OnRelease::ResetView) {
        if (t_.isOpen()) t_.close();
        t_.setExclusive(true);
        try {
            t_.open();
        } catch (...) {
            t_.setExclusive(wasExclusive_);
            throw;
        }
    }
    ~ExclusiveHold() {
        try {
            // A change the scope left pending (its post failed) is not posted here.
            t_.cancel();
            if (resetView_) {
                t_.setFilterText("");
                t_.setShowDeleted(false);
            }
        } catch (const std::exception&) {  // a destructor: nothing may leave it
        }
        try {
            t_.close();
        } catch (const std::exception&) {  // a destructor: nothing may leave it
        }
        t_.setExclusive(wasExclusive_);
    }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

  private:
    xbase::DbfTable& t_;
    bool wasExclusive_;
    bool resetView_;
};

}  // namespace lv::core
