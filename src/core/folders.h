#pragma once
// Folders the program proposes to the user.

#include <QString>

namespace voskel {

// The user's notebook folder: "Voskel" in the documents folder, or in home.
QString user_notebook_folder();

}  // namespace voskel
