/*
 * Holds weak pointers to the program's windows, so that ending the program can hide those still
 * alive and a raise request can find the last added one that is visible.
 */
#include "ui/ringtone/RingtoneProgram.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void RingtoneProgram::addWindow(QWidget *window) { m_windows.append(window); }

void RingtoneProgram::Terminate() {
  const bool first = !m_terminated;
  // Set before the signal goes out, so a slot that calls Terminate again does not emit it a second
  // time.
  m_terminated = true;
  if (first) emit terminating();
  for (const QPointer<QWidget> &w : m_windows)
    if (w) w->hide();
  if (m_loopRunning) QCoreApplication::exit(0);
}

void RingtoneProgram::raiseWindow() {
  // The phone choice is in front of the editor while it is shown.
  for (auto it = m_windows.crbegin(); it != m_windows.crend(); ++it) {
    // Null once the window has been destroyed.
    QWidget *w = *it;
    if (!w || !w->isVisible()) continue;
    w->showNormal();
    w->raise();
    w->activateWindow();
    return;
  }
}

void placeAboveScreenCentre(QWidget *window) {
  const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  window->move(area.left() + area.width() / 2 - window->width() / 2,
               area.top() + area.height() / 2 - window->height() / 2 - 30);
}
