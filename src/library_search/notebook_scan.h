#pragma once
// Reads one notebook file for the library search the way opening it would
// read it, a chunk at a time: as a notebook document when it is one, else
// as Markdown with tab markers, else as one plain tab. Only the texts of
// the tabs reach the sink; nothing is held whole.

#include "library_search/tab_text_sink.h"

#include <QByteArrayView>
#include <QString>

namespace voskel {

enum class ScanOutcome { Read, Stopped, Unreadable, NotText };

struct ScanResult {
    ScanOutcome outcome = ScanOutcome::Read;
    // Why the file was not read, in words for the results.
    QString note;
};

// A file whose first bytes hold a NUL is no text and is skipped.
inline constexpr qsizetype TEXT_PROBE_BYTES = qsizetype(64) << 10;

ScanResult scan_notebook_file(const QString& path, TabTextSink& sink);
// The same over bytes in memory, fed in chunks of `chunk` bytes (tests and
// the fuzzer cut them small to reach every chunk boundary).
ScanResult scan_notebook_bytes(QByteArrayView bytes, const QString& path, TabTextSink& sink,
                               qsizetype chunk = qsizetype(256) << 10);

}  // namespace voskel
