// The library search's streaming reader against the program's own: any
// bytes, fed in chunks of any size, give the tabs that opening them gives
// (names and texts), and never crash or stop early.

#include "core/notebook_format.h"
#include "fuzz_check.h"
#include "library_search/notebook_scan.h"

#include <QStringDecoder>

#include <vector>

using namespace voskel;

namespace {

struct Recorder final : TabTextSink {
    std::vector<std::pair<QString, QByteArray>> tabs;
    void restart() override { tabs.clear(); }
    void begin_tab(int index) override
    {
        FUZZ_CHECK(index == int(tabs.size()));
        tabs.emplace_back();
    }
    bool text(QByteArrayView lines) override
    {
        FUZZ_CHECK(!tabs.empty());
        tabs.back().second.append(lines);
        return true;
    }
    void end_tab(const QString& name) override { tabs.back().first = name; }
};

// Breaks that Markdown cuts lines at besides LF, which the search's reader
// keeps inside a line (they match nothing a search would look for there).
bool has_other_breaks(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x0b || u == 0x0c || (u >= 0x1c && u <= 0x1e) || u == 0x85 || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    Recorder seen;
    const ScanResult result = scan_notebook_bytes(bytes, QStringLiteral("/f/fuzz.vsk"), seen, chunk);
    FUZZ_CHECK(result.outcome != ScanOutcome::Stopped && result.outcome != ScanOutcome::Unreadable);
    if (result.outcome == ScanOutcome::NotText) {
        FUZZ_CHECK(bytes.left(TEXT_PROBE_BYTES).contains('\0'));
        return 0;
    }
    const ParsedNotebook opened = parse_notebook_bytes(bytes, QStringLiteral("/f/fuzz.vsk"));
    if (bytes.contains("<!-- voskel:tab ") && has_other_breaks(QString::fromUtf8(bytes)))
        return 0;
    FUZZ_CHECK(seen.tabs.size() == opened.tabs.size());
    for (std::size_t i = 0; i < seen.tabs.size(); ++i) {
        FUZZ_CHECK(seen.tabs[i].first == opened.tabs[i].name);
        // A byte-order mark stays a character of the text, as opening keeps it.
        QStringDecoder keep_bom(QStringDecoder::Utf8,
                                QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        QString text = keep_bom.decode(seen.tabs[i].second);
        while (text.endsWith(u'\n') && !opened.tabs[i].content.endsWith(u'\n'))
            text.chop(1);
        FUZZ_CHECK(text == opened.tabs[i].content);
    }
    return 0;
}
