#pragma once
// `SkinComboBox`: a drop-down list drawn in the product's palette: a sunken field with the shown text and a
// chevron; its pop-up list takes the same colours.
#include <QComboBox>

class SkinComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit SkinComboBox(QWidget *parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void showPopup() override;
  void changeEvent(QEvent *e) override;

private:
  void applyColours();
};
