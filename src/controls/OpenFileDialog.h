#pragma once
// `setUpOpenDialog`: both programs' open dialogs: Qt's own dialog (its filters ignore letter case),
// descriptions shown as written, files that must exist, resizable, the first filter chosen.
#include <QFileDialog>
#include <QStringList>

void setUpOpenDialog(QFileDialog &dialog, const QStringList &nameFilters, QFileDialog::FileMode mode);
