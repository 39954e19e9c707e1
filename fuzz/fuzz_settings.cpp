// Reading any bytes as the settings file: only objects are taken, every
// reader copes with every kind of value, and what is taken is written in the
// ASCII form and reads back equal.

#include "core/json_text.h"
#include "core/settings.h"
#include "fuzz_check.h"

#include <QDir>

#include <cstdlib>

using namespace voskel;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Nothing here saves, but should anything ever try, it lands in a
    // scratch folder and not in the user's settings.
    const QString scratch = QDir::tempPath() + QStringLiteral("/voskel-fuzz-settings");
    QDir().mkpath(scratch);
    ::setenv("APPDATA", scratch.toLocal8Bit().constData(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto settings = settings_from_bytes(bytes);
    if (!settings)
        return 0;
    FUZZ_CHECK(settings->is_object());

    (void)setting::text_list(*settings, setting::RECENT);
    (void)setting::text_list(*settings, setting::CABINETS);
    const QString wrap = setting::wrap(*settings);
    FUZZ_CHECK(wrap == QLatin1String("word") || wrap == QLatin1String("none"));
    FUZZ_CHECK(!setting::font_family(*settings).isEmpty());
    (void)setting::font_size(*settings);
    (void)setting::flag(*settings, setting::CHECK_FOR_UPDATES, true);
    (void)setting::number(*settings, setting::LAST_UPDATE_CHECK, 0);

    const QByteArray written = dump_json(*settings, /*ascii=*/true);
    for (char c : written)
        FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
    const auto back = settings_from_bytes(written);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == *settings);
    return 0;
}
