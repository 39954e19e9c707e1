#pragma once
// What an edit session tells those who show or follow its text: each change
// of the text, each placing of the caret and the end of each edit. A
// listener overrides what it needs; the session never owns one.

#include "editor/edit_history.h"
#include "editor/text_buffer.h"

namespace voskel {

class EditListener {
public:
    // After each replace in the text, undo and redo included, the caret and
    // anchor having followed it already; `before` is where they were.
    // set_content tells content_replaced instead.
    virtual void text_changed(const TextBuffer::Change& /*change*/, Caret /*before*/) {}
    // After set_caret, also when the caret stays where it was, so that a
    // view can drop what it kept about the caret's last place.
    virtual void caret_set(Caret /*before*/) {}
    // After an edit, undo or redo has changed the text and placed the caret.
    virtual void edit_finished() {}
    // After set_content: everything shown of the old text is stale.
    virtual void content_replaced() {}

protected:
    ~EditListener() = default;
};

}  // namespace voskel
