/*
 * Joins the documents folder and the program name with a slash.
 */
#include "core/folders.h"

#include "core/constants.h"
#include "platform/platform.h"

namespace voskel {

QString user_notebook_folder()
{
    return platform::documents_dir() + u'/' + APP_NAME;
}

}  // namespace voskel
