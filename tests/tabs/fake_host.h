#pragma once
// A stand-in for the window a page reports to: it counts the calls.

#include "tabs/tab_page.h"

namespace voskel::testing {

class FakeHost : public PageHost {
public:
    int status_calls = 0;
    int label_calls = 0;
    int dirty_calls = 0;

    void update_status() override { ++status_calls; }
    void refresh_tab_label(TabPage*) override { ++label_calls; }
    void mark_dirty(bool) override { ++dirty_calls; }
    bool is_window_key(const QKeyEvent*) const override { return false; }
};

}  // namespace voskel::testing
