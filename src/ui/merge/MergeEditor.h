#pragma once
// `TForm_merge`: the merge editor. The ticked sources with a picture show as tiles in the file area;
// the user packs them into rows by buttons or by dragging, and OK turns every pack of two or more
// files into one merge task of the task list. A working arrangement is edited while the window is
// open; OK saves it, closing otherwise drops the changes.
#include "controls/ModalEditorWindow.h"
#include "core/MergeCanvas.h"

#include <QImage>
#include <QPoint>
#include <QStringList>

class QListWidget;
class TKroButton;
class TMYPaintBox;
class TaskList;
struct ProgramState;

class TForm_merge : public ModalEditorWindow {
  Q_OBJECT
public:
  TForm_merge(ProgramState &state, ::TaskList &tasks, QWidget *parent = nullptr);
  ~TForm_merge() override;

  TMYPaintBox *PaintBox1 = nullptr; // the canvas
  TKroButton *merge_button = nullptr, *split_button = nullptr, *remove_button = nullptr,
             *add_button = nullptr;
  TKroButton *prev_button = nullptr, *next_button = nullptr;
  TKroButton *list_up_button = nullptr, *list_down_button = nullptr; // the file area
  TKroButton *KroButton2 = nullptr, *KroButton3 = nullptr;           // the current row's tiles left, right
  TKroButton *KroButton4 = nullptr, *KroButton5 = nullptr;           // the pack rows up, down
  TKroButton *OK_BUTTON = nullptr, *cancel_button = nullptr, *KroButton1 = nullptr;
  QListWidget *ListBox1 = nullptr; // hidden: the pack numbers that became merge tasks
  QImage Image1, Image2;           // tile backgrounds, normal and selected
  QImage Image3, Image4;           // pack row backgrounds, normal and selected
  QImage image_merge_icon;         // every merge task's thumbnail

  Plays::TPlayEngine MergeEngine;      // the arrangement being edited
  Plays::TPlayEngine SavedMergeEngine; // the arrangement of the last OK
  bool SliderMouseDown = false;
  bool MergeEditorOpen = false;
  bool MergeChanged = false;
  int ListScroll = 0, PackScroll = 0;

  // Restores the saved arrangement and adds tiles for tasks added since; once per showing.
  void FormActivate() override;
  void PaintBox1Paint(QPainter &p);
  void PaintBox1MouseDown(Qt::KeyboardModifiers shift, int x, int y);
  void PaintBox1MouseMove(int x, int y);
  void PaintBox1MouseUp(Qt::KeyboardModifiers shift, int x, int y);
  void merge_buttonClick();
  void split_buttonClick();
  void remove_buttonClick();
  void add_buttonClick();
  void prev_buttonClick();
  void next_buttonClick();
  void list_up_buttonClick();
  void list_down_buttonClick();
  void KroButton2Click();
  void KroButton3Click();
  void KroButton4Click();
  void KroButton5Click();
  void OK_BUTTONClick();
  // Cancel, the close button and Esc: asks whether to save when the packs changed.
  void cancel_buttonClick() override;

  // A source task left the task list: its free tile goes.
  void Delplayer(const QString &sourceFile);
  // A merge task left the task list: its pack goes and its members' tiles with it.
  void DelBar(int packNumber, const QStringList &memberFiles);
  // The task list was cleared.
  void clearArrangements();

  // The rubber band's corners while one is drawn.
  bool bandActive() const { return m_bandActive; }

protected:
  bool activatedSinceOpened() const override { return MergeEditorOpen; }

private:
  // The arrangement Delplayer and DelBar change: the saved one, or the working one when none is saved.
  Plays::TPlayEngine &listedArrangement();
  QImage tilePicture(const QImage &card, const QImage &thumbnail, const QString &file) const;
  void changedRow(bool (*command)(Plays::TPlayEngine &));
  void updateButtons();
  void refresh();
  void closeWith(int result);

  ProgramState &m_state;
  ::TaskList &m_tasks;
  QImage MergeSurface;
  bool m_bandActive = false;
  QPoint m_bandFrom, m_bandTo;
};

extern TForm_merge *Form_merge;
