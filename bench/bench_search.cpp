// The quick switcher's ranking alone: every one of 15,000 names matched and
// ranked for each prefix of a query, as each keystroke does.
#include "search/fuzzy_match.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

namespace {

QList<QString> names()
{
    static const char* words[] = {"plan",  "ideas", "shopping", "work",   "meeting", "draft", "recipes", "travel",
                                  "notes", "todo",  "journal",  "budget", "reading", "log",   "project", "käse"};
    QList<QString> out;
    for (int i = 0; i < 15'000; ++i)
        out.append(QStringLiteral("%1 %2 %3")
                       .arg(QString::fromUtf8(words[i % 16]), QString::fromUtf8(words[(i / 16) % 16]))
                       .arg(i));
    return out;
}

void BM_fuzzy_rank_15000_names(benchmark::State& state)
{
    const QList<QString> all = names();
    const QString query = QStringLiteral("plan work 12");
    qsizetype at = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(voskel::fuzzy_rank(voskel::FuzzyQuery(QStringView(query).left(at)), all));
        at = at % query.size() + 1;
    }
}
BENCHMARK(BM_fuzzy_rank_15000_names)->Unit(benchmark::kMillisecond);

}  // namespace
