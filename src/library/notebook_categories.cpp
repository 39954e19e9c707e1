#include "library/notebook_categories.h"

#include "core/categories.h"
#include "core/constants.h"
#include "core/json_text.h"
#include "library/disk_stamp.h"

#include <QFile>
#include <QSet>
#include <QUtf8StringView>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace voskel {

std::optional<NotebookCategories> parse_notebook_categories(const QByteArray& bytes, const std::atomic<bool>* cancel)
{
    // Undecodable bytes become U+FFFD rather than making the file unreadable;
    // valid text, nearly every file, is parsed as it is, without two copies.
    const auto doc = QUtf8StringView(bytes).isValidUtf8() ? parse_json(bytes, cancel)
                                                          : parse_json(QString::fromUtf8(bytes).toUtf8(), cancel);
    if (!doc || !doc->is_object())
        return std::nullopt;
    NotebookCategories out;
    QSet<QString> seen;
    if (const auto list = doc->find("categories"); list != doc->end() && list->is_array()) {
        for (const Json& item : *list) {
            if (!item.is_object())
                continue;
            const auto name = nonempty_string(item, "name");
            if (!name || seen.contains(*name))
                continue;
            seen.insert(*name);
            const auto colour = item.find("color");
            out.categories.push_back(
                {*name, colour == item.end() ? DEFAULT_CATEGORY_COLOR : color_or_default(*colour), false});
        }
    }
    QStringList used;
    if (const auto tabs = doc->find("tabs"); tabs != doc->end() && tabs->is_array()) {
        for (const Json& tab : *tabs) {
            if (!tab.is_object())
                continue;
            const auto category = tab.find("category");
            if (category == tab.end() || !category->is_string())
                continue;
            const QString name = from_std(category->get_ref<const std::string&>());
            out.counts[name] += 1;
            used.append(name);
        }
    }
    out.categories = complete_categories(std::move(out.categories), used);
    return out;
}

namespace {

using State = CategoryLookup::State;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads and parses one file on the calling thread. As opening does, a file
// whose first byte after white space is no '{' is taken for text at once,
// so a big file of something else is not read through.
CategoryLookup read_categories(const QByteArray& native, qint64 limit, const std::atomic<bool>& cancel,
                               const std::function<void()>& pause)
{
    QByteArray bytes;
    bool document = false, other = false;
    qint64 size = 0;
    int err = 0;
    const bool read = platform::read_file_chunks(native, limit, &err, [&](QByteArrayView chunk, qint64 total) {
        size = total;
        if (pause)
            pause();
        if (cancel.load())
            return false;
        if (!document) {
            const auto first = std::find_if_not(chunk.begin(), chunk.end(), is_blank);
            if (first != chunk.end() && *first != '{') {
                other = true;
                return false;
            }
            if (first != chunk.end()) {
                document = true;
                bytes.reserve(qsizetype(total));
            }
        }
        bytes.append(chunk);
        return true;
    });
    if (other)
        return {State::NotNotebook, {}, size};
    if (!read)
        return err == EFBIG ? CategoryLookup {State::TooBig, {}, size} : CategoryLookup {};
    if (!document)
        return {};  // empty, or white space alone: nothing to show
    auto parsed = parse_notebook_categories(bytes, &cancel);
    if (!parsed)
        return {State::NotNotebook, {}, size};
    return {State::Known, std::move(*parsed), size};
}

}  // namespace

struct NotebookCategoryReader::Job {
    QString path;
    platform::FileStamp stamp;
    std::atomic<bool> cancel {false};
    std::thread thread;
    // Written by the thread before it hands the job back.
    CategoryLookup result;
};

NotebookCategoryReader::NotebookCategoryReader(std::function<CategoryReadLimits()> limits) : _limits(std::move(limits))
{}

NotebookCategoryReader::~NotebookCategoryReader()
{
    for (const auto& job : _jobs)
        job->cancel = true;
    for (const auto& job : _jobs)
        job->thread.join();
}

CategoryLookup NotebookCategoryReader::read(const QString& path)
{
    const auto stamp = platform::file_stamp(platform::encode_path(path));
    if (!stamp || stamp->is_dir) {
        _cache.remove(path);
        return {};
    }
    const bool running = std::any_of(_jobs.begin(), _jobs.end(), [&](const auto& job) {
        return !job->cancel && job->path == path && job->stamp == *stamp;
    });
    const CategoryReadLimits limits = _limits();
    if (const auto found = _cache.constFind(path); found != _cache.constEnd() && found->stamp == *stamp) {
        if (!found->settled && !running && is_settled(*stamp))
            _start(path, *stamp, limits);
        return found->lookup;
    }
    if (running)
        return {State::Reading, {}, stamp->size};
    if (!limits.reads || !limits.reads(stamp->size)) {
        _cache.remove(path);
        return {State::TooBig, {}, stamp->size};
    }
    _start(path, *stamp, limits);
    return {State::Reading, {}, stamp->size};
}

void NotebookCategoryReader::_start(const QString& path, const platform::FileStamp& stamp,
                                    const CategoryReadLimits& limits)
{
    // Only one notebook is unfolded at a time: what was read for another
    // one is not wanted any more.
    for (const auto& job : _jobs)
        job->cancel = true;
    auto job = std::make_shared<Job>();
    job->path = path;
    job->stamp = stamp;
    _jobs.push_back(job);
    // A file that grew past the limit since its stamp is refused as it is read.
    job->thread = std::thread(
        [this, job, native = platform::encode_path(path), limit = limits.most, pause = limits.between_chunks] {
            job->result = read_categories(native, limit, job->cancel, pause);
            QMetaObject::invokeMethod(
                &_context, [this, job] { _finished(job); }, Qt::QueuedConnection);
        });
}

void NotebookCategoryReader::_finished(const std::shared_ptr<Job>& job)
{
    job->thread.join();
    std::erase(_jobs, job);
    if (job->cancel)
        return;
    ++_parses;
    _cache.insert(job->path, Entry {job->stamp, is_settled(job->stamp), std::move(job->result)});
    if (on_read)
        on_read(job->path);
}

}  // namespace voskel
