#pragma once
// Rules shared by everything that holds category lists and colour names.

#include "core/json_text.h"
#include "core/records.h"

#include <QString>
#include <QStringList>

namespace voskel {

// A colour name as read from a file: the value when it is text naming one of
// CATEGORY_COLORS, else DEFAULT_CATEGORY_COLOR.
QString color_or_default(const Json& value);

// `list` followed by every name of `used` (the categories that tabs name, in
// tab order) that it lacks, each once, coloured by its position in the
// completed list. Empty names stand for loose tabs and add nothing.
CategoryRecords complete_categories(CategoryRecords list, const QStringList& used);

}  // namespace voskel
