#pragma once
// Gathers the matches of one notebook for the library search: the readers
// hand it each tab's lines (as bytes from a file, or as the text an open
// notebook holds), it runs the query over them and keeps the matching
// lines, up to the limits that keep a huge result small.

#include "library_search/search_hits.h"
#include "library_search/search_query.h"
#include "library_search/tab_text_sink.h"

#include <QElapsedTimer>
#include <QStringDecoder>

#include <atomic>

namespace voskel {

struct CollectLimits {
    // Matching lines kept per notebook, and in the whole search (shared by
    // every collector of it); matches beyond are counted only.
    qsizetype lines_per_notebook = 1000;
    std::atomic<qsizetype>* lines_left = nullptr;
    // A tab whose search takes longer is left with a word.
    qint64 tab_ms = 10000;
    // Characters of a long line shown around its first match.
    qsizetype shown_line = 400;
};

class HitCollector final : public TabTextSink {
public:
    HitCollector(const SearchQuery& query, const std::atomic<bool>& cancel, const CollectLimits& limits);

    NotebookHits hits;

    void restart() override;
    void begin_tab(int index) override;
    bool text(QByteArrayView lines) override;
    void end_tab(const QString& name) override;
    // The same for text already in memory (an open notebook's tab): whole
    // lines, a slice at a time.
    bool text(QStringView lines);

private:
    bool _search(QStringView text);
    void _skip(QByteArrayView lines);
    void _add(QStringView text, qsizetype line, qsizetype line_from, qsizetype line_to, qsizetype start,
              qsizetype length);
    bool _over_time();

    const SearchQuery& _query;
    const std::atomic<bool>& _cancel;
    CollectLimits _limits;
    TabHits _tab;
    bool _tab_stopped = false;
    qsizetype _line = 0;         // the line the next block starts on
    qsizetype _column_base = 0;  // where in that line it starts (a long line in parts)
    qsizetype _kept = 0;
    QElapsedTimer _clock;
    QStringDecoder _decoder;
    QString _decoded;
};

}  // namespace voskel
