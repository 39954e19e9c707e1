#include "library_search/tab_text_sink.h"

namespace voskel {

bool hand_on_lines(TabTextSink& sink, QByteArray& pending, bool all)
{
    qsizetype cut = pending.size();
    if (!all) {
        const qsizetype feed = pending.lastIndexOf('\n');
        if (feed >= 0) {
            cut = feed + 1;
        } else if (pending.size() < LONGEST_LINE_PART) {
            return true;
        } else {
            // Cut before a character whose bytes would be parted; stray
            // continuation bytes (at most three belong to one character)
            // are cut anywhere, each reading as one replacement character.
            auto byte = [&pending](qsizetype at) { return static_cast<unsigned char>(pending[at]); };
            qsizetype back = cut;
            while (back > 0 && cut - back < 3 && (byte(back - 1) & 0xC0) == 0x80)
                --back;
            if (back > 0 && byte(back - 1) >= 0xC0)
                cut = back - 1;
        }
    }
    const bool go_on = cut == 0 || sink.text(QByteArrayView(pending.constData(), cut));
    pending.remove(0, cut);
    return go_on;
}

}  // namespace voskel
