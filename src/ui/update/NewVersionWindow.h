#pragma once
// `TForm28`: the new-version window: a card over a snapshot of the main window with the headline,
// the new and the current version, and buttons to the installer page and the change log.
#include "controls/FramelessWindow.h"

#include <QImage>
#include <QString>

class QLabel;
class TKroButton;

class TForm28 : public FramelessWindow {
  Q_OBJECT
public:
  // `settingsFile` names the web site the pages are on.
  explicit TForm28(const QString &settingsFile, QWidget *parent = nullptr);

  // Fills the labels from a check's findings (headline shown as plain text).
  void setFindings(const QString &headline, const QString &newVersion, const QString &currentVersion);

  void FormShow();        // centres over the main window
  void FormActivate();    // lays the card (Tags/1.png of the program folder) over the snapshot; closes
                          // when the card cannot be read
  void KroButton1Click(); // closes
  void KroButton2Click(); // the installer page
  void KroButton3Click(); // the change log

  // What the main window copies of its snapshot: the part the window covers, window-sized.
  QImage NewVersionBackground;

  QLabel *ImageEn1 = nullptr;       // the snapshot with the card, filling the window
  QLabel *Label1 = nullptr;         // headline: white, 20 pixels, at (109, 15)
  QLabel *Label2 = nullptr;         // the new version: maroon, 20 pixels, at (450, 169)
  QLabel *Label3 = nullptr;         // the current version: maroon, 20 pixels, at (450, 193)
  TKroButton *KroButton1 = nullptr; // 14 x 14 at (599, 21): close
  TKroButton *KroButton2 = nullptr; // 132 x 32 at (456, 311): Upgrade
  TKroButton *KroButton3 = nullptr; // 132 x 32 at (311, 311): Change Log

protected:
  void showEvent(QShowEvent *e) override;

private:
  QString m_settingsFile;
};

extern TForm28 *Form28;
