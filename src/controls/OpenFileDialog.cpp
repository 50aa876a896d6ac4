/*
 * Configures the caller's dialog without running it; the filter is chosen after the list is set,
 * and an empty list leaves the selection alone.
 */
#include "controls/OpenFileDialog.h"

void setUpOpenDialog(QFileDialog &dialog, const QStringList &nameFilters, QFileDialog::FileMode mode) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setSizeGripEnabled(true);
  dialog.setNameFilters(nameFilters);
  if (!nameFilters.isEmpty()) dialog.selectNameFilter(nameFilters.first());
}
