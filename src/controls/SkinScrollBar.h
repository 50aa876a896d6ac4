#pragma once
// `TKroScrollBar`: a vertical scroll bar drawn from four-frame picture strips (normal, hover,
// pressed, disabled).
#include <QAbstractSlider>
#include <QImage>

#include <functional>

class QTimer;

// Raised with the sender and the position; the handler may change the position.
using TMyEvent = std::function<void(QObject *sender, int &position)>;

class TKroScrollBar : public QAbstractSlider {
  Q_OBJECT
  Q_PROPERTY(bool Ani READ Ani WRITE setAni)
  Q_PROPERTY(int BH1 READ BH1 WRITE setBH1)
  Q_PROPERTY(int BSPACH READ BSPACH WRITE setBSPACH)
  Q_PROPERTY(int BARH READ BARH WRITE setBARH)
  Q_PROPERTY(int MOVE READ MOVE WRITE setMOVE)
  Q_PROPERTY(int ShowHeight READ ShowHeight WRITE setShowHeight)
  Q_PROPERTY(int MaxHeight READ MaxHeight WRITE setMaxHeight)
  Q_PROPERTY(int Position READ Position WRITE setPosition)

public:
  explicit TKroScrollBar(QWidget *parent = nullptr);
  ~TKroScrollBar() override;

  // Which part lies under a mouse y.
  enum class Area { UpArrow, Thumb, Track, DownArrow };

  const QImage &Picture_Button1() const { return FPicture1; }
  void setPicture_Button1(const QImage &strip);
  const QImage &Picture_Button2() const { return FPicture2; }
  void setPicture_Button2(const QImage &strip);
  const QImage &Picture_Space() const { return FPicture3; }
  void setPicture_Space(const QImage &strip);
  const QImage &Picture_Bar() const { return FPicture4; }
  void setPicture_Bar(const QImage &strip);

  bool Ani() const { return FAni; }
  void setAni(bool on) { FAni = on; }
  int BH1() const { return FBH; }
  void setBH1(int v) { FBH = v; }
  int BSPACH() const { return FSPACH; }
  void setBSPACH(int v) { FSPACH = v; }
  int BARH() const { return FBARH; }
  void setBARH(int v) { FBARH = v; }
  int MOVE() const { return FMOVE; }
  void setMOVE(int v);

  int ShowHeight() const { return FSHOWHeIGHT; }
  void setShowHeight(int v);
  int MaxHeight() const { return FMAXHeIGHt; }
  void setMaxHeight(int v);
  int Position() const { return FPosition; }
  void setPosition(int p);

  // Builds the thumb at the height the extents give (at least 20) and returns that height.
  int SETbar();
  // The upper arrow strip's pixels (an empty strip first becomes a white Width x Height picture).
  QImage &Canvas();

  // Draws the resting bar: frame 0 (thumb pressed while held), frame 3 when disabled.
  void Paint();

  TMyEvent OnChanged;

  // State, readable for owners and tests.
  int thumbTop() const { return FTOP; }
  const QImage &thumbPicture() const { return FPicBar; }
  bool held() const { return FDown; }
  Area areaAt(int y) const;
  // What the control shows now.
  const QImage &shownImage();
  // One tick of the auto-repeat timer.
  void autoRepeatStep();
  bool autoRepeatActive() const;
  int autoRepeatTicks() const { return f_clickcount; }

signals:
  void OnClick();
  void OnMouseEnter();
  void OnMouseLeave();
  void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
  void paintEvent(QPaintEvent *e) override;
  void enterEvent(QEnterEvent *e) override;
  void leaveEvent(QEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void sliderChange(SliderChange change) override;
  void changeEvent(QEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  void compose(int upFrame, int trackFrame, int thumbFrame, int downFrame);
  void leftDownAction();
  void extentsChanged();
  void raiseChanged();
  void syncSlider();
  int scrollRange() const { return FMAXHeIGHt - FSHOWHeIGHT; }
  int thumbTopFor(int p) const;

  // The strips: up arrow, down arrow, track and thumb.
  QImage FPicture1, FPicture2, FPicture3, FPicture4;
  QImage FPicBar;        // the thumb at its current height, four frames wide
  int FBH = 0;           // arrow height
  int FBARH = 0;         // thumb height
  int FTOP = 0;          // thumb offset in the track
  int FSPACH = 0;        // track height
  int FMOVE = 10;        // step
  int FX = 0, FY = 0;    // last mouse position in the control
  int FOLD_Y = 0;        // mouse y at the previous drag step
  int FPosition = 0;     // scrolled distance, 0 .. FMAXHeIGHt - FSHOWHeIGHT
  int FMAXHeIGHt = 150;  // height of the whole scrolled content
  int FSHOWHeIGHT = 100; // height of the part shown at once
  // The fade's work pictures, timer and level: the bar draws no fade, so the pictures stay empty,
  // the timer is only ever stopped and a press sets the level to 255.
  QImage Fbmp1, Fbmp2;
  QTimer *MYTIME = nullptr;  // fade timer, 10 ms
  QTimer *MYTIME1 = nullptr; // auto-repeat timer, 50 ms
  int f_clickcount = 0;      // auto-repeat ticks of the current press
  bool FDrawing = false;     // set while drawing
  bool FAni = false;         // hover frames off: mouse moves leave the bar as drawn
  bool FDown = false;        // the left button is held on the bar
  int FCount = 0;
  bool Fenter = false; // the mouse is over the bar
  bool Fleave = false; // the mouse left the bar (a release after a press that left draws frame 0)

  QImage FShown;         // the composed bar
  bool FSyncing = false; // mirroring the extents into the slider range
};
