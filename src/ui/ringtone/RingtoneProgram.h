#pragma once
// `RingtoneProgram`: Belvik's program-wide state: the phone chosen at start (`IPhoneMode`,
// `AndroidMode`, both false until a choice) and the end of the program, which every way out
// (the Exit buttons, closing the editor, Vantiro's "quit") goes through.
#include "platform/CompanionLink.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class RingtoneProgram : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // The title of the program and of each of its windows; Vantiro knows Belvik by it.
  static QString title() { return CompanionLink::companionTitle(); }

  bool IPhoneMode = false;  // iPhone chosen: M4R, ringtone up to 40 s, message tone up to 25 s
  bool AndroidMode = false; // Android chosen: MP3, AAC or FLAC of the whole section

  // The windows that end with the program.
  void addWindow(QWidget *window);
  // Ends the program: hides its windows (a modal one stops waiting) and, while the main loop
  // runs, leaves it. Safe to call more than once.
  void Terminate();
  bool terminated() const { return m_terminated; }

  // Set while the program's main loop runs, so Terminate also ends it.
  void setMainLoopRunning(bool running) { m_loopRunning = running; }

  // Brings the program's shown window to the front (Vantiro's "raise").
  void raiseWindow();

signals:
  void terminating();

private:
  QList<QPointer<QWidget>> m_windows;
  bool m_terminated = false;
  bool m_loopRunning = false;
};

// Centres `window` on its screen, 30 pixels above the middle, as both Belvik windows open.
void placeAboveScreenCentre(QWidget *window);
