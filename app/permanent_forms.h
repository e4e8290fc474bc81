#pragma once
// The windows other than the main window that live for the whole run. The program block creates
// them once the start-up has completed; the commands that open document lists and directories
// hand the lists the ones they use from here, so that every list shares one search dialog and it
// offers the last text, field and options again.

#include <memory>

#include "platform/base/prompt.h"

namespace lv::rubdocs {
class TFindForm;
}

namespace lv::app {

class PermanentForms {
  public:
    explicit PermanentForms(Prompt& prompt);
    ~PermanentForms();
    PermanentForms(const PermanentForms&) = delete;
    PermanentForms& operator=(const PermanentForms&) = delete;

    // Creates the windows; once made they are kept, so a second call changes nothing.
    void create();

    // The search dialog of every list and directory ("Поиск"); null before create().
    rubdocs::TFindForm* findForm() const { return findForm_.get(); }

  private:
    Prompt& prompt_;
    std::unique_ptr<rubdocs::TFindForm> findForm_;
};

}  // namespace lv::app
