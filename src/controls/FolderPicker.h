#pragma once
// `SelectFolder`: the folder picker, Qt's directory dialog showing folders of the file system only.
#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

// Returns the chosen folder, or "" when the user cancels or the choice is not a folder.
// `initial` is preselected when it exists; otherwise the dialog opens at the home folder.
QString SelectFolder(const QString &title, const QString &initial, QWidget *owner);

namespace BrowseForFolder {
// Called with the prepared dialog just before it runs (tests close it from a timer).
using DialogHook = std::function<void(QFileDialog &)>;
void setDialogHook(DialogHook hook);
} // namespace BrowseForFolder
