#pragma once
// Looking for a short byte string in a long text at memory speed: the two
// rarest bytes of the needle (by how often they occur in prose and in
// notebook files) are compared sixteen positions at a time, and only the
// places where both agree are compared whole.

#include <QByteArrayView>

namespace voskel {

// With `ascii_fold`, `needle` is in lower case and ASCII letters of the
// text match either case.
bool contains_bytes(QByteArrayView text, QByteArrayView needle, bool ascii_fold = false);

}  // namespace voskel
