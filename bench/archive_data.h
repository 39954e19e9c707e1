#pragma once
// The notebooks the archive benchmarks pack and unpack: 500 of 400 kB (200 MB
// in all) of word-like text, the same bytes on every run.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <random>

namespace voskel::bench {

inline constexpr int NOTEBOOKS = 500;
inline constexpr qsizetype NOTEBOOK_BYTES = 400 * 1000;

struct Data {
    QString root, src;
    QStringList paths;
};

// Notebook documents of word-like text, the same bytes on every run; made
// once and kept in the temporary folder between runs.
inline const Data& data()
{
    static const Data d = [] {
        Data out;
        out.root = QDir::tempPath() + QStringLiteral("/voskel-bench-archive");
        out.src = out.root + QStringLiteral("/src");
        QDir().mkpath(out.src);
        std::mt19937 rng(42);
        const char* words[] = {"the",  "notebook", "tab",    "plans",  "für",      "meeting", "idea",
                               "call", "list",     "écrire", "budget", "draft",    "review",  "2025",
                               "todo", "note",     "…",      "ready",  "remember", "ok"};
        for (int i = 0; i < NOTEBOOKS; ++i) {
            const QString path = out.src + QStringLiteral("/Notebook %1.vsk").arg(i, 3, 10, QLatin1Char('0'));
            out.paths.append(path);
            if (QFileInfo(path).size() == NOTEBOOK_BYTES)
                continue;
            QByteArray text =
                "{\n  \"format\": \"Voskel\",\n  \"version\": 2,\n  \"tabs\": [\n    {\n      \"name\": \"Tab\",\n      \"content\": \"";
            while (text.size() < NOTEBOOK_BYTES - 40) {
                text += words[rng() % 20];
                text += (rng() % 12 == 0) ? "\\n" : " ";
            }
            text += "\"\n    }\n  ]\n}";
            text.resize(NOTEBOOK_BYTES, ' ');
            QFile f(path);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(text);
        }
        return out;
    }();
    return d;
}

}  // namespace voskel::bench
