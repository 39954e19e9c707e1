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
            while (cut > 0 && (static_cast<unsigned char>(pending[cut - 1]) & 0xC0) == 0x80)
                --cut;
            if (cut > 0 && static_cast<unsigned char>(pending[cut - 1]) >= 0xC0)
                --cut;
        }
    }
    const bool go_on = cut == 0 || sink.text(QByteArrayView(pending.constData(), cut));
    pending.remove(0, cut);
    return go_on;
}

}  // namespace voskel
