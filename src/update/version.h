#pragma once
// Release versions as dotted whole numbers.

#include <QString>

#include <vector>

namespace voskel {

// The leading digits of each dot-separated piece after any leading v or V,
// up to the first piece without any; "V2.10.3" gives 2, 10, 3 and "2.x.3"
// gives 2. Numbers are kept as their decimal digits without leading zeros,
// so versions of any length compare correctly.
std::vector<QString> parse_version(const QString& text);

// True when `latest` has numbers and they come after `current`'s in
// dictionary order (a longer version with the same start is newer).
bool is_newer_version(const QString& latest, const QString& current);

}  // namespace voskel
